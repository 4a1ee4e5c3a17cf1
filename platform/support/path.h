// Path texts: the folder that holds a path, its leaf, a member's path, and
// the canonical form. Only canonicalPath asks the file system.
#pragma once

#include <string>
#include <string_view>

// The folder part of `path`: "." for a bare name, "/" for a name in the
// root; trailing slashes do not make a component ("a/b/" is in "a").
std::string parentFolder(std::string_view path);

// The last component of `path`, without trailing slashes; "/" for the
// root and the path itself when it has no slash.
std::string leafName(std::string_view path);

// The path of member `name` of folder `folder`: one '/' between them, none
// added after a folder that ends in one ("/" gives "/name").
std::string joinPath(std::string_view folder, std::string_view name);

// `path` without its trailing slashes; "/" stays "/".
std::string withoutTrailingSlashes(std::string path);

// True when `path` is `folder` or lies below it, continuing it after a '/'
// ("/music2" is not below "/music"); a folder that ends in '/' holds every
// path that begins with it.
bool isAtOrBelow(std::string_view path, std::string_view folder);

// The absolute path of `path` with every link, "." and ".." resolved, or
// empty when it cannot be resolved (errno tells why).
std::string canonicalPath(const std::string& path);
