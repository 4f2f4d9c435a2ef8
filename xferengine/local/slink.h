// The link settings: how symbolic links to files and to directories are
// transferred (links, dir_links).
#pragma once

namespace zl {

void slink_set_file_mode(int mode);
int slink_get_file_mode();
void slink_set_dir_mode(int mode);
int slink_get_dir_mode();

}  // namespace zl
