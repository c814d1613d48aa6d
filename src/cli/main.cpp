// tessaly-cli: the sales-list conversion without a window, and what the reader sees in a workbook.
#include <iostream>
#include <string>
#include <vector>

#include "cli/ConvertCommand.h"
#include "cli/DumpCommand.h"
#include "platform/CommandLine.h"
#include "platform/StandardStreams.h"

namespace {

const char* kUsage =
    "usage: tessaly-cli convert WORKBOOK -o OUT.xml [options]\n"
    "       tessaly-cli dump WORKBOOK [--sheet N] [--stats]\n"
    "  tessaly-cli convert --help and tessaly-cli dump --help tell more.\n";

int Run(std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(arguments.size());
    const std::string command = argc >= 2 ? arguments[1] : "";
    if (command == "dump") return tessaly::cli::RunDump(argc - 1, argv.data() + 1, std::cout, std::cerr);
    if (command == "convert") return tessaly::cli::RunConvert(argc - 1, argv.data() + 1, std::cout, std::cerr);
    if (argc == 2 && (command == "--help" || command == "-h")) {
        std::cout << kUsage;
        return 0;
    }
    std::cerr << kUsage;
    return 64;
}

} // namespace

int main(int argc, char** argv) {
    tessaly::platform::UseUtf8StandardStreams();
    std::vector<std::string> arguments = tessaly::platform::CommandLineArguments(argc, argv);
    const int status = Run(arguments);
    std::cout.flush();
    std::cerr.flush();
    return status;
}
