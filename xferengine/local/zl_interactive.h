// Console prompts: the switch that turns them off for non-interactive runs.
#pragma once

#include <cstddef>

namespace zl {

void zli_set_prompts_off(int value);
int zli_prompts_off();
int zli_print(const char* text);
// Prints the question (unless prompts are off) and reads one blank-delimited
// word into answer (at most size - 1 characters; the rest of the word is
// read and dropped). With prompts off nothing is read and the caller's
// default stays in the buffer.
int zli_prompt(const char* question, char* answer, size_t size);

}  // namespace zl
