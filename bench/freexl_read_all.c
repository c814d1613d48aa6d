/* Reads every cell of every sheet of an .xls workbook with FreeXL and prints how many cells hold
 * a value and the sum of the numbers: the opponent of `tessaly-cli dump --stats` in the bench. */
#include <freexl.h>
#include <stdio.h>

int main(int argc, char** argv) {
    const void* xls = NULL;
    unsigned int sheets = 0, rows = 0, r;
    unsigned short columns = 0, c;
    unsigned long cells = 0;
    double sum = 0;
    if (argc != 2 || freexl_open(argv[1], &xls) != FREEXL_OK) return 2;
    freexl_get_info(xls, FREEXL_BIFF_SHEET_COUNT, &sheets);
    for (unsigned short s = 0; s < sheets; ++s) {
        if (freexl_select_active_worksheet(xls, s) != FREEXL_OK || freexl_worksheet_dimensions(xls, &rows, &columns) != FREEXL_OK) return 2;
        for (r = 0; r < rows; ++r)
            for (c = 0; c < columns; ++c) {
                FreeXL_CellValue value;
                if (freexl_get_cell_value(xls, r, c, &value) != FREEXL_OK || value.type == FREEXL_CELL_NULL) continue;
                ++cells;
                if (value.type == FREEXL_CELL_INT) sum += value.value.int_value;
                if (value.type == FREEXL_CELL_DOUBLE) sum += value.value.double_value;
            }
    }
    freexl_close(xls);
    printf("sheets %u cells %lu sum %.6f\n", sheets, cells, sum);
    return 0;
}
