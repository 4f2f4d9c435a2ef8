// Visibility of the console library's C++ interface: the library is built
// with hidden symbols, and what its host, its resource libraries and its
// tests use is marked here.
#pragma once

#define ADMINCONSOLE_API __attribute__((visibility("default")))
