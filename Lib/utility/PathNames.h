#pragma once
// Slash-separated paths taken apart as text, for narrow (UTF-8) and wide strings alike. Only '/'
// separates: a backslash is an ordinary character of a Linux name.
#include <string>

// The path without its trailing '/'s, except the root's own: "a/b/" gives "a/b", "/" stays "/".
template <class Char>
std::basic_string<Char> WithoutTrailingSlash(std::basic_string<Char> path) {
  while (path.size() > 1 && path.back() == Char('/')) path.pop_back();
  return path;
}

// What follows the last '/', trailing '/'s ignored: "b" for "a/b", "a/b/" and "b"; "" for "/"
// and "".
template <class Char>
std::basic_string<Char> LastPathComponent(const std::basic_string<Char>& path) {
  const std::basic_string<Char> plain = WithoutTrailingSlash(path);
  const size_t slash = plain.find_last_of(Char('/'));
  return slash == std::basic_string<Char>::npos ? plain : plain.substr(slash + 1);
}
