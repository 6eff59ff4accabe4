/*
 * Checks output paths before anything is written, without creating files. One check reduces each
 * output to an identity and compares these in pairs, so that two outputs cannot overwrite each
 * other; the others ask whether a single path can take a file. All of them report by throwing, and
 * the first problem found ends the check.
 */
#include "io/files/OutputPaths.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>

#include "base/Failure.hpp"
#include "io/files/ReplaceFile.hpp"

namespace fuzzytune {

namespace {
// What makes a file the same file: its device and inode when it exists, else its folder's
// device and inode and its name there, else the spelled-out absolute path.
struct Identity {
    // Device and inode stay 0 when not even the folder can be looked up; the name is empty for a
    // file that exists.
    dev_t device = 0;
    ino_t inode = 0;
    std::string name;

    bool operator==(const Identity& other) const {
        return device == other.device && inode == other.inode && name == other.name;
    }
};

// The path spelled out from the root, without "." and ".." parts.
std::string absolute_normalised(const std::string& path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    // If the current folder cannot be had, the path is normalised as given.
    return (error ? std::filesystem::path(path) : absolute).lexically_normal().string();
}

// No identity means the output can clash with nothing.
std::optional<Identity> identity_of(const NamedPath& output) {
    const std::string& path = output.path;
    struct stat status {};
    if (output.fd >= 0) {
        // A stream on a terminal or pipe is left out; one redirected to a file is compared by that
        // file.
        if (::fstat(output.fd, &status) != 0 || !S_ISREG(status.st_mode)) {
            return std::nullopt;
        }
        return Identity{status.st_dev, status.st_ino, ""};
    }
    if (::stat(path.c_str(), &status) == 0) {
        if (S_ISCHR(status.st_mode)) {
            return std::nullopt;
        }
        return Identity{status.st_dev, status.st_ino, ""};
    }
    // Not there yet: where a chain of links would have it made.
    const std::filesystem::path target = resolve_links(path);
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    if (::stat(folder.c_str(), &status) == 0) {
        // The leading slash keeps the name from being empty, so a file yet to be made never equals
        // an existing one. Through the folder's inode, "a/x" and "b/x" match when b is a link to
        // a.
        return Identity{status.st_dev, status.st_ino, "/" + target.filename().string()};
    }
    // Without a folder only the spelling is left to compare: "new/./x" and "new/x" still match.
    return Identity{0, 0, absolute_normalised(target)};
}
}  // namespace

void check_distinct_outputs(const std::vector<NamedPath>& outputs) {
    std::vector<std::optional<Identity>> identities;
    identities.reserve(outputs.size());
    for (const NamedPath& output : outputs) {
        identities.push_back(identity_of(output));
    }
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        for (std::size_t j = i + 1; j < outputs.size(); ++j) {
            // Two streams may share a file, as with 2>&1, but a stream and a named path may not.
            const bool both_streams = outputs[i].fd >= 0 && outputs[j].fd >= 0;
            if (!both_streams && identities[i] && identities[j] && *identities[i] == *identities[j]) {
                std::string paths;
                // A stream has no path to show, so the message then quotes only the other
                // output's.
                for (const NamedPath* output : {&outputs[i], &outputs[j]}) {
                    if (output->fd < 0) {
                        paths += (paths.empty() ? "'" : " and '") + output->path + "'";
                    }
                }
                throw Failure(kExitUsage, outputs[i].name + " and " + outputs[j].name + " are the same file (" +
                                              paths + "): give each its own path");
            }
        }
    }
}

namespace {
// "a/b" gives "a", "b" gives "." and "/b" gives "/", where cutting at the slash would leave
// nothing.
std::string folder_of(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}
}  // namespace

void check_replaceable_path(const std::string& option, const std::string& path) {
    struct stat info {};
    // These must return before the stricter check, which refuses everything that is not regular.
    if (::stat(path.c_str(), &info) == 0 && (S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode))) {
        return;
    }
    check_writable_path(option, path);
}

void check_writable_path(const std::string& option, const std::string& path) {
    const std::string named = option + " " + path;
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
        if (!S_ISREG(info.st_mode)) {
            throw Failure(kExitUsage, named + ": not a regular file");
        }
        if (::access(path.c_str(), W_OK) != 0) {
            throw Failure(kExitUsage, named + ": cannot be written: " + std::strerror(errno));
        }
        return;
    }
    // Only a missing file may go on to the folder check; a reason such as a denied search or a
    // loop of links is reported as it is.
    if (errno != ENOENT) {
        throw Failure(kExitUsage, named + ": " + std::strerror(errno));
    }
    const std::string folder = folder_of(path);
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        throw Failure(kExitUsage, named + ": no such folder " + folder);
    }
    if (::access(folder.c_str(), W_OK) != 0) {
        throw Failure(kExitUsage, named + ": cannot create a file in " + folder + ": " + std::strerror(errno));
    }
}

}  // namespace fuzzytune
