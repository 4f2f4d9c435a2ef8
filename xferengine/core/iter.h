// Transfer settings from qualifiers: the item iterator that sets every
// per-item setting before the master works on the next source
// specification, and the session settings of the go-ahead.
#pragma once

#include <cstddef>

namespace zl {

void iterator_reset(int parameter);
// Takes the next source specification into the buffer and sets the
// settings of its qualifiers; 0 at the end of the list.
int iterator_next(char* item, size_t size);

}  // namespace zl
