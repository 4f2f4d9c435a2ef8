// Finishing a received file: verification, translation, attributes, the
// rename of the temporary output and the deletion of the source (sending
// side), and the receiving side's handlers of those requests.
#pragma once

namespace zl {

// 1: the file is to be sent again from its beginning; 0: it is done.
int post_file();

void slave_verify();
void slave_translate();
void slave_preserve_attributes();
void slave_rename();
void slave_rename_using_hook();

}  // namespace zl
