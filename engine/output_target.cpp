#include "engine/output_target.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <optional>
#include <random>
#include <string_view>
#include <system_error>

namespace plaitrex {
namespace {

constexpr int kMostLinksFollowed = 40;  // as many as the kernel follows
constexpr std::string_view kTemporaryMark = ".plaitrex-";
constexpr std::size_t kRandomLetters = 6;
constexpr int kTemporaryAttempts = 100;
// Where a descriptor of this process has a name that linkat can follow.
constexpr const char* kOwnDescriptors = "/proc/self/fd";

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// /proc/PID/fd, where each link stands for a descriptor of a process (/dev/stdout and
// /dev/fd/N lead there): the file behind it may be one the shell opened, and is written in place.
bool IsDescriptorFolder(const std::string& folder) {
    char real[PATH_MAX];
    if (::realpath(folder.c_str(), real) == nullptr) return false;
    const std::string_view path(real);
    return path.starts_with("/proc/") && path.ends_with("/fd");
}

// Where the symbolic link at path leads, relative links taken from its folder; nothing when
// path is no link (or one that cannot be read).
std::optional<std::string> NextHop(const std::string& path) {
    char link[PATH_MAX];
    const ssize_t size = ::readlink(path.c_str(), link, sizeof link);
    if (size <= 0 || static_cast<std::size_t>(size) == sizeof link) return std::nullopt;
    const std::string next(link, static_cast<std::size_t>(size));
    return next.front() == '/' ? next : FolderOf(path) + "/" + next;
}

// The descriptor the path names, by its links (/dev/stdout, /dev/fd/N, /proc/self/fd/N, or
// /proc/PID/fd/N unless ownOnly, which asks for this process's own).
std::optional<int> NamedDescriptor(std::string path, bool ownOnly) {
    for (int hops = 0; hops < kMostLinksFollowed; ++hops) {
        const std::string folder = FolderOf(path);
        if (IsDescriptorFolder(folder)) {
            char real[PATH_MAX];
            const std::string own = "/proc/" + std::to_string(::getpid()) + "/fd";
            if (ownOnly && (::realpath(folder.c_str(), real) == nullptr || own != real)) {
                return std::nullopt;
            }
            const std::string name = NameOf(path);
            if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos ||
                name.size() > 9) {
                return std::nullopt;
            }
            return std::stoi(name);
        }
        const std::optional<std::string> next = NextHop(path);
        if (!next) return std::nullopt;
        path = *next;
    }
    return std::nullopt;
}

// The file the path names once its symbolic links are followed, which need not exist yet;
// nothing for a descriptor's link.
std::optional<std::string> LinkedFile(std::string path) {
    for (int hops = 0; hops < kMostLinksFollowed; ++hops) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
        if (IsDescriptorFolder(FolderOf(path))) return std::nullopt;
        const std::optional<std::string> next = NextHop(path);
        if (!next) return path;
        path = *next;
    }
    return path;  // a loop: looking at it says so
}

// ".NAME.plaitrex-" for the file NAME, the name cut (at a whole UTF-8 character) so that the
// temporary name stays within the longest name a folder entry may have.
std::string TemporaryStem(std::string name) {
    std::size_t room = NAME_MAX - 1 - kTemporaryMark.size() - kRandomLetters;
    if (name.size() > room) {
        while (room > 0 && (static_cast<unsigned char>(name[room]) & 0xC0) == 0x80) --room;
        name.resize(room);
    }
    return "." + name + std::string(kTemporaryMark);
}

// The stem and random letters: a name no other file is likely to have.
std::string TemporaryName(const std::string& stem) {
    constexpr std::string_view kLetters =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    std::uniform_int_distribution<std::size_t> pick(0, kLetters.size() - 1);
    std::string name = stem;
    for (std::size_t i = 0; i < kRandomLetters; ++i) name += kLetters[pick(random)];
    return name;
}

// The folder the file is in, opened for reading where it may be (so that it can be flushed),
// or else only to be named in the calls that make, name and remove files in it.
int OpenFolder(const std::string& file) {
    const std::string folder = FolderOf(file);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0 || errno != EACCES) return fd;
    return ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// The process's umask, read where reading it changes nothing (umask() sets it, for every
// thread, while it is read); the usual 022 when it cannot be read.
mode_t ProcessUmask() {
    std::FILE* status = std::fopen("/proc/self/status", "re");
    if (status == nullptr) return 022;
    char line[256];
    mode_t mask = 022;
    while (std::fgets(line, sizeof line, status) != nullptr) {
        unsigned value = 0;
        if (std::sscanf(line, "Umask: %o", &value) == 1) {
            mask = static_cast<mode_t>(value);
            break;
        }
    }
    std::fclose(status);
    return mask;
}

// Gives the new file the old one's owner (root only may), or at least its group (a member
// may), then its permission bits, which a change of owner may have cleared.
void KeepOwnerAndMode(int fd, const struct stat& before) {
    if (::fchown(fd, before.st_uid, before.st_gid) != 0 &&
        ::fchown(fd, static_cast<uid_t>(-1), before.st_gid) != 0) {
        // The file takes the process's group: all a user may do.
    }
    ::fchmod(fd, before.st_mode & 07777);
}

}  // namespace

bool NamesADescriptor(const std::string& path) { return NamedDescriptor(path, false).has_value(); }

OutputEnding WhatBecameOfTheOutput(const std::exception& failure, const std::string& path) {
    if (const auto* undone = dynamic_cast<const OutputUndone*>(&failure);
        undone != nullptr && !undone->Undone().empty()) {
        return undone->Ending();
    }
    if (NamesADescriptor(path)) return {};
    struct stat there {};
    const bool none = ::stat(path.c_str(), &there) != 0 && (errno == ENOENT || errno == ENOTDIR);
    return std::string(none ? "no file was made" : "the file was left as it was");
}

OutputTarget::OutputTarget(const std::string& path, bool append, bool mayWait, bool flush,
                           bool inPlace)
    : name_(path), flush_(flush), inPlace_(inPlace) {
    try {
        Open(path, append, mayWait);
    } catch (...) {
        // Nothing was written: what was made is given back, and the folder left as it was.
        if (fd_ >= 0) ::close(fd_);
        CloseKept();
        CloseFolder();
        const SignalSafeCall call;
        Release();
        throw;
    }
}

void OutputTarget::Open(const std::string& path, bool append, bool mayWait) {
    // A descriptor the process has already (a shell's redirection, with its O_APPEND and its
    // offset) is written through a copy of it, never opened again and emptied.
    if (const std::optional<int> own = NamedDescriptor(path, true)) {
        kind_ = Kind::Descriptor;
        fd_ = ::fcntl(*own, F_DUPFD_CLOEXEC, 0);
        if (fd_ < 0) throw std::system_error(errno, std::generic_category(), name_);
        return;
    }
    const std::optional<std::string> linked = LinkedFile(path);
    target_ = linked.value_or(path);
    struct stat before {};
    const bool existed = ::stat(target_.c_str(), &before) == 0;
    if (!existed && errno != ENOENT) {
        throw std::system_error(errno, std::generic_category(), name_);
    }
    if (!linked) {
        kind_ = Kind::Descriptor;
    } else if ((existed && !S_ISREG(before.st_mode)) || NameOf(target_).empty()) {
        kind_ = Kind::InPlace;
    } else if (append && existed) {
        kind_ = Kind::Append;
        Hold(existed, before);
    } else {
        Hold(existed, before);
        OpenAnew(existed, before);
        if (fd_ >= 0) return;
    }
    // Only a descriptor opened here: the flag would reach whoever shares an inherited one.
    const bool noWait = !mayWait && kind_ == Kind::InPlace && existed &&
                        (S_ISFIFO(before.st_mode) || S_ISCHR(before.st_mode));
    // Another process's descriptor is opened as it is, never emptied.
    const int anew = kind_ == Kind::Descriptor ? 0 : O_TRUNC;
    fd_ = ::open(
        path.c_str(),
        O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : anew) | (noWait ? O_NONBLOCK : 0),
        0666);
    if (fd_ < 0) {
        // A FIFO opened without waiting that no program reads yet: said as a person would.
        if (errno == ENXIO && noWait && S_ISFIFO(before.st_mode)) {
            throw RunFailure("no program is reading " + name_ +
                             " (a FIFO): start its reader first");
        }
        throw std::system_error(errno, std::generic_category(), name_);
    }
    if (kind_ == Kind::Append) {
        struct stat opened {};
        sizeBefore_ = ::fstat(fd_, &opened) == 0 ? opened.st_size : before.st_size;
        kept_ = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
        if (undo_ != nullptr) {
            const SignalSafeCall call;
            undo_->append = true;
            undo_->kept = kept_;
            undo_->sizeBefore = sizeBefore_;
        }
    }
}

void OutputTarget::Hold(bool existed, const struct stat& before) {
    undo_ = HoldUndoRecord({existed, before.st_dev, before.st_ino, target_}, name_);
}

void OutputTarget::Release() {
    ReleaseUndoRecord(undo_);
    undo_ = nullptr;
}

// Through a temporary file; in place, when asked, where the folder takes none, with fd_ left at
// -1. The folder is opened once and every file in it made, named and removed relative to it: the
// working folder may change meanwhile.
void OutputTarget::OpenAnew(bool existed, const struct stat& before) {
    folder_ = OpenFolder(target_);
    if (folder_ < 0) throw std::system_error(errno, std::generic_category(), name_);
    entry_ = NameOf(target_);
    // A file that may not be written is refused, as opening it would be: the rename would
    // replace it all the same.
    if (existed && ::faccessat(folder_, entry_.c_str(), W_OK, AT_EACCESS) != 0) {
        throw std::system_error(errno, std::generic_category(), name_);
    }
    kind_ = existed ? Kind::Replace : Kind::Create;
    if (undo_ != nullptr) undo_->folder = folder_;
    // A file with no name at all (ext4, XFS, btrfs, tmpfs), named only once complete: a kill
    // before that leaves nothing behind. Made 0666, so that the umask and a folder's default
    // ACL apply, as to any new file.
    fd_ = ::openat(folder_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd_ >= 0 && ::access(kOwnDescriptors, X_OK) == 0) {
        unnamed_ = true;
        if (existed) KeepOwnerAndMode(fd_, before);
        return;
    }
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    // Elsewhere a named temporary file, made by this call alone (O_EXCL) and readable by its
    // owner only while it is written, then given the mode the file is to have.
    const int error = MakeTemporary([this](const char* name) {
        fd_ = ::openat(folder_, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        return fd_ >= 0 ? 0 : errno;
    });
    if (error != 0) {
        // Emptied and written in place, a failure half-way would leave half a join where the
        // user's file was: only when asked for, as sed -i and QSaveFile refuse it too.
        if (existed && (error == EACCES || error == EPERM)) {
            if (!inPlace_) {
                throw std::runtime_error("cannot make a new file in " + FolderOf(target_) +
                                         ", so " + name_ + " cannot be replaced safely");
            }
            kind_ = Kind::InPlace;
            CloseFolder();
            const SignalSafeCall call;
            Release();
            return;
        }
        throw std::system_error(error, std::generic_category(), name_);
    }
    // The mode it is to have is given just before it takes the name (Commit).
    if (existed) {
        before_ = before;
    } else {
        before_.st_uid = static_cast<uid_t>(-1);
        before_.st_gid = static_cast<gid_t>(-1);
        before_.st_mode = 0666 & ~ProcessUmask();
    }
}

// Gives the file written with no name a name: the target's own at once when there is no file to
// replace (the join is done then), or else a hidden one beside it, which the rename of Commit
// puts over the target. Between the two calls a signal removes the hidden name.
int OutputTarget::NameUnnamed(CancelFlag cancel) {
    const std::string own = kOwnDescriptors + std::string("/") + std::to_string(fd_);
    const auto link = [&](const char* name) {
        return ::linkat(AT_FDCWD, own.c_str(), folder_, name, AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
    };
    if (kind_ == Kind::Create) {
        if (Cancelled(cancel)) return ECANCELED;
        const SignalSafeCall call;
        if (link(entry_.c_str()) == 0) {
            temporary_ = entry_;  // a failure of the close still to come removes it
            Release();
            return 0;
        }
    }
    return MakeTemporary(link);
}

int OutputTarget::Rename(CancelFlag cancel) {
    if (Cancelled(cancel)) return ECANCELED;
    const SignalSafeCall call;
    if (::renameat(folder_, temporary_.c_str(), folder_, entry_.c_str()) != 0) return errno;
    Release();
    return 0;
}

// Tries random temporary names beside the target until make (which makes a file of that name
// in the folder, the errno of its failure or 0) does not find one taken. Each name is given to
// a signal as it is made, and taken back when making it failed: the name may be another file's.
int OutputTarget::MakeTemporary(const std::function<int(const char*)>& make) {
    const std::string stem = TemporaryStem(entry_);
    int error = EEXIST;
    for (int attempt = 0; attempt < kTemporaryAttempts && error == EEXIST; ++attempt) {
        temporary_ = TemporaryName(stem);
        const SignalSafeCall call;
        SetTemporary(temporary_);
        error = make(temporary_.c_str());
        if (error != 0) SetTemporary("");
    }
    if (error != 0) temporary_.clear();
    return error;
}

// Called inside a SignalSafeCall.
void OutputTarget::SetTemporary(const std::string& name) {
    if (undo_ == nullptr) return;
    name.copy(undo_->temporary, sizeof undo_->temporary - 1);
    undo_->temporary[std::min(name.size(), sizeof undo_->temporary - 1)] = '\0';
}

OutputTarget::OutputTarget(int fd, const std::string& name)
    : name_(name), kind_(Kind::Descriptor), fd_(fd) {}

OutputTarget::~OutputTarget() {
    if (!ended_) Abandon();
}

ssize_t OutputTarget::Write(const char* data, std::size_t n) {
    // Only an append is cut back by a signal, and its writes must not land after the cut. Any
    // other write (to a pipe whose reader does not read, say) is no reason to hold a signal off.
    if (undo_ == nullptr || !undo_->append) return ::write(fd_, data, n);
    const SignalSafeCall call;
    const ssize_t written = ::write(fd_, data, n);
    if (written > 0) {
        const int error = errno;
        undo_->Wrote(fd_, written);
        errno = error;
    }
    return written;
}

bool OutputTarget::Appends() const {
    const int flags = ::fcntl(fd_, F_GETFL);
    return flags != -1 && (flags & O_APPEND) != 0;
}

void OutputTarget::Commit(CancelFlag cancel) {
    if (kind_ != Kind::Replace && kind_ != Kind::Create) return CommitInPlace();
    int error = flush_ && ::fdatasync(fd_) != 0 ? errno : 0;
    if (error == 0 && Cancelled(cancel)) error = ECANCELED;
    if (error == 0 && unnamed_) error = NameUnnamed(cancel);
    if (error == 0 && !unnamed_) KeepOwnerAndMode(fd_, before_);
    const int fd = fd_;
    fd_ = -1;
    // Not retried on EINTR: on Linux the descriptor is gone whatever close answers.
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && temporary_ != entry_) error = Rename(cancel);
    if (error == ECANCELED) throw RunCancelled(Abandon());
    if (error != 0) {
        Abandon();
        throw std::system_error(error, std::generic_category(), name_);
    }
    ended_ = true;
    // The new name flushed too, where the folder could be opened for reading: best effort.
    if (flush_) ::fsync(folder_);
    CloseFolder();
}

// A file appended to or written in place: complete once it is closed.
void OutputTarget::CommitInPlace() {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
        const int error = errno;
        Abandon();
        throw std::system_error(error, std::generic_category(), name_);
    }
    ended_ = true;
    {
        const SignalSafeCall call;
        Release();
    }
    CloseKept();
}

void OutputTarget::CloseKept() {
    if (kept_ >= 0) ::close(kept_);
    kept_ = -1;
}

void OutputTarget::CloseFolder() {
    if (folder_ >= 0) ::close(folder_);
    folder_ = -1;
}

OutputEnding OutputTarget::Abandon() {
    if (ended_) return abandoned_;
    ended_ = true;
    {
        const SignalSafeCall call;
        switch (kind_) {
            case Kind::Replace:
            case Kind::Create:
                if (!temporary_.empty()) ::unlinkat(folder_, temporary_.c_str(), 0);
                abandoned_ = std::string(kind_ == Kind::Replace ? "the file was left as it was"
                                                                : "no file was made");
                break;
            case Kind::Append:
                abandoned_ = CutBack();
                break;
            case Kind::InPlace:
                abandoned_ = {"the file is incomplete", false};
                break;
            case Kind::Descriptor:
                break;
        }
        Release();
    }
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    CloseKept();
    CloseFolder();
    return abandoned_;
}

// Through the descriptor kept: the file appended to, even when it was renamed (a log rotated)
// meanwhile, never whatever file has its name now. Only this run's own bytes are cut away: where
// another program appended meanwhile, the file is left as it is. (Another program may still
// append between the look and the cut; that moment is too short to guard against without a
// lock every writer of the file would have to take.)
OutputEnding OutputTarget::CutBack() {
    const int fd = kept_ >= 0 ? kept_ : fd_;
    UndoRecord own = *undo_;
    own.kept = fd;
    if (own.written > 0 && !own.OnlyOursAtTheEnd()) {
        return {"bytes " + std::to_string(own.start + 1) + " to " + std::to_string(own.end) +
                    " of " + name_ + " are a partial join",
                false};
    }
    if (own.written > 0 && ::ftruncate(fd, sizeBefore_) != 0) {
        return {"the file is incomplete", false};
    }
    struct stat named {
    }, appended{};
    const bool renamed = ::fstat(fd, &appended) == 0 &&
                         (::stat(name_.c_str(), &named) != 0 || named.st_dev != appended.st_dev ||
                          named.st_ino != appended.st_ino);
    return std::string(renamed ? "the file it appended to (since renamed) was cut back to its "
                                 "length before"
                               : "the file was cut back to its length before");
}

}  // namespace plaitrex
