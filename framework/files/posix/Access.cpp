// The access a new file takes on POSIX: the permission bits of the file its bytes come from,
// narrowed to the owner, group, bits and ACL of the file it replaces.

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/NativeFiles.h"
#include "files/posix/Descriptors.h"

namespace files {

using namespace posix;

namespace {

constexpr char kAccessAcl[] = "system.posix_acl_access";

// The value of the extended attribute NAME of FD; none when it cannot be read.
std::optional<std::vector<char>> AttributeOf(int fd, const char* name)
{
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = ::fgetxattr(fd, name, nullptr, 0);
        if (size < 0)
            return std::nullopt;
        std::vector<char> value(static_cast<std::size_t>(size));
        const ssize_t got = ::fgetxattr(fd, name, value.data(), value.size());
        if (got >= 0) {
            value.resize(static_cast<std::size_t>(got));
            return value;
        }
        if (errno != ERANGE)  // grown in between: asked again
            return std::nullopt;
    }
    return std::nullopt;
}

// The names of the extended attributes of FD, empty when it has none or they cannot be told.
std::vector<std::string> AttributeNames(int fd)
{
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size <= 0)
            return {};
        std::vector<char> list(static_cast<std::size_t>(size));
        const ssize_t got = ::flistxattr(fd, list.data(), list.size());
        if (got < 0) {
            if (errno == ERANGE)
                continue;
            return {};
        }
        std::vector<std::string> names;
        for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
            names.emplace_back(list.data() + at);
            at += names.back().size() + 1;
        }
        return names;
    }
    return {};
}

// Gives FILE the extended attributes of REPLACED, as cp --preserve=all would: its POSIX ACL, the
// user's own attributes, and the system's (security.*, trusted.*) where the process may set them.
// What the file system does not keep, or the process may not set, is left out, never a failure.
// Returns false when REPLACED has an ACL that FILE did not get.
bool CopyAttributes(int file, int replaced)
{
    bool aclKept = true;
    for (const std::string& name : AttributeNames(replaced)) {
        const std::string_view view(name);
        const bool acl = view == kAccessAcl;
        // NOTE: File capabilities are to executables what the set-user-ID bit is, which a new file
        // does not get either: new bytes get no privilege of the old ones.
        const bool wanted = acl || ((view.substr(0, 5) == "user." || view.substr(0, 9) == "security." ||
                                     view.substr(0, 8) == "trusted.") &&
                                    view != "security.capability");
        if (!wanted)
            continue;
        const std::optional<std::vector<char>> value = AttributeOf(replaced, name.c_str());
        const bool set = value && ::fsetxattr(file, name.c_str(), value->data(), value->size(), 0) == 0;
        if (acl && !set)
            aclKept = false;
    }
    return aclKept;
}

}  // namespace

OsError NativeFiles::TakeAccess(FileHandle file, FileHandle bitsFrom, FileHandle replaced)
{
    struct stat made {};
    struct stat from {};
    if (::fstat(Descriptor(file), &made) != 0 || (bitsFrom != kNoFile && ::fstat(Descriptor(bitsFrom), &from) != 0))
        return errno;
    mode_t mode = made.st_mode & 0777;
    gid_t group = bitsFrom != kNoFile ? from.st_gid : made.st_gid;
    uid_t owner = static_cast<uid_t>(-1);
    if (replaced != kNoFile) {
        struct stat old {};
        if (::fstat(Descriptor(replaced), &old) != 0)
            return errno;
        mode &= old.st_mode & 0777;
        // The group bits of the file the bytes come from were meant for its own group.
        if (bitsFrom != kNoFile && from.st_gid != old.st_gid)
            mode &= ~static_cast<mode_t>(070);
        group = old.st_gid;
        if (old.st_uid != made.st_uid)
            owner = old.st_uid;
    }
    // The owner of the replaced file, where the process may give the file away (CAP_CHOWN); it
    // stays the user's otherwise.
    if (owner != static_cast<uid_t>(-1) && ::fchown(Descriptor(file), owner, group) == 0)
        made.st_gid = group;
    else if (owner != static_cast<uid_t>(-1) && errno != EPERM)
        return errno;
    if (made.st_gid != group && ::fchown(Descriptor(file), static_cast<uid_t>(-1), group) != 0) {
        // NOTE: A user who is not in that group may not give the file to it; the group bits then
        // would open the file to the members of another group, so they go.
        if (errno != EPERM)
            return errno;
        mode &= ~static_cast<mode_t>(070);
    }
    if (replaced != kNoFile) {
        // With an ACL the group bits are its mask, the most any named user or group gets, and not
        // what the owning group gets: a file that kept the bits without the ACL would give the
        // owning group what the ACL denied it. So without the ACL the group bits go too.
        if (!CopyAttributes(Descriptor(file), Descriptor(replaced)))
            mode &= ~static_cast<mode_t>(070);
        // An ACL that was set brought bits of its own; the bits narrow it (the group bits are its
        // mask then).
        if (::fstat(Descriptor(file), &made) != 0)
            return errno;
    }
    if (mode == (made.st_mode & 0777))
        return 0;
    return Result(::fchmod(Descriptor(file), mode));
}

}  // namespace files
