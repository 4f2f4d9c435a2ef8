// The file requests' acts on names a client gives, done in the directory
// that holds each name, reached once and held. A connection thread acting
// as root reaches that directory without following a link another account
// could have placed, and acts only on the entry of the directory it holds:
// a name swapped after a look never turns root's act elsewhere. A thread
// acting as a plain user is checked by the kernel as that user, and its
// names resolve as the system resolves them.
#pragma once

#include <string>

namespace connhub::held {

// The directory that holds the last step of `name`, and that step; -1
// with errno set.
int open_parent(const std::string& name, std::string* leaf);

// Makes the directory and its missing parents (those as the file layer
// makes them); the new directory itself gets `mode`, set on the directory
// made and never through a link. The reason goes on the error stack.
bool make_directory(const std::string& directory, int mode);

// Deletes a file, or a link itself; true when nothing is there.
bool delete_file(const std::string& name);

// Removes a directory tree; a link in its place goes alone.
bool remove_tree(const std::string& directory);

// Renames a file, over what has the new name; across file systems a
// regular file is copied into the new directory and then renamed there.
bool rename_file(const std::string& from, const std::string& to);

}  // namespace connhub::held
