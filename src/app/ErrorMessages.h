#pragma once
// What the clerk reads when something fails: one table turns each kind of failure into a
// sentence that says what happened and one that says what to do; the lines naming the place
// (the file, the line of the list) follow, and the original technical text stays beneath for
// support. Used by the default error display of every window and by tessaly-cli.

#include <string>

#include "core/Exception.h"

namespace tessaly {

// An error on its way to the user, with the place where it happened. The technical text is the
// cause's; the kind is given, since the place often decides it (any failure of a workbook read
// that names no kind of its own means a damaged workbook).
class EPlacedError : public Exception {
public:
    EPlacedError(const std::exception& cause, TErrorKind kind, std::string place)
        : Exception(cause.what(), kind), place_(std::move(place)) {}
    const std::string& Place() const noexcept { return place_; }

private:
    std::string place_;
};

// The text of the default error display, lines separated by "\r\n":
//   what happened
//   the place (only for an EPlacedError)
//   what to do
//   (empty line)
//   "技术信息：" and the error's own text
std::string ErrorDisplayText(const std::exception& error);

} // namespace tessaly
