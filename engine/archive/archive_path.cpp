/*
 * Checks package paths part by part and cuts the stem or extension out of the last part; the two
 * cutting functions do not check the path themselves.
 */
#include "engine/archive/archive_path.h"

#include <cctype>

namespace kestrava::archive {

std::string archive_path_problem(std::string_view path) {
  if (path.empty()) return "the path is empty";
  if (path.size() > 1024) return "the path is longer than 1024 characters";
  if (path.front() == '/') return "the path is absolute";
  if (path.size() >= 2 && path[1] == ':') return "the path starts with a drive letter";
  for (unsigned char c : path) {
    if (c == '\\') return "the path contains a backslash";
    if (c < 0x20 || c == 0x7f) return "the path contains a control character";
  }
  std::size_t start = 0;
  // `<=` gives a trailing slash one more round with an empty part: for "a/" `start` is 2, equal to
  // the size, so the path ends with '/'. In "a//b" the empty part ends at 2 of 4, which is the
  // '//' case.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(start, end - start);
    if (part.empty()) return end == path.size() ? "the path ends with '/'" : "the path has an empty part ('//')";
    if (part == "..") return "the path climbs out of the package ('..')";
    if (part == ".") return "the path has a '.' part";
    start = end + 1;
  }
  return {};
}

std::string archive_path_stem(std::string_view path) {
  std::size_t slash = path.rfind('/');
  std::string_view file = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // Searching from 1 keeps a leading dot in the name: ".hidden.json" gives ".hidden".
  std::size_t dot = file.find('.', 1);
  return std::string(dot == std::string_view::npos ? file : file.substr(0, dot));
}

std::string archive_path_extension(std::string_view path) {
  std::size_t slash = path.rfind('/');
  std::string_view file = slash == std::string_view::npos ? path : path.substr(slash + 1);
  std::size_t dot = file.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  std::string ext(file.substr(dot));
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

}  // namespace kestrava::archive
