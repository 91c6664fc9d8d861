#pragma once
// The string table and its line splitter.

// Copies the line at src (up to a carriage return, a line feed or the end, at most 1023
// characters) into dst, which holds 1024, and returns where the next line starts: every line
// break after it is skipped, so empty lines vanish. Null when src is at the end of the text.
const wchar_t* GetLine(const wchar_t* src, wchar_t* dst);
