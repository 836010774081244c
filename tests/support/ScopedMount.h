#pragma once
// Mounts for the disk tests (a small tmpfs for a full disk, a read-only bind mount), made in a
// mount namespace of the test's own: nothing shows outside the test process and its children,
// and nothing stays mounted when the test ends, however it ends. Needs root (CAP_SYS_ADMIN).
#include <filesystem>
#include <string>

#include <sched.h>
#include <sys/mount.h>

namespace spoolar::test {

// Moves the test process into a private mount namespace once; false when that is not allowed.
inline bool privateMountNamespace()
{
    static const bool entered = ::unshare(CLONE_NEWNS) == 0 &&
                                ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    return entered;
}

class ScopedMount
{
public:
    // A tmpfs of `bytes` on `folder`.
    static ScopedMount tmpfs(const std::filesystem::path& folder, std::size_t bytes)
    {
        const std::string options = "size=" + std::to_string(bytes);
        const bool ok = privateMountNamespace() &&
                        ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
        return ScopedMount(ok ? folder : std::filesystem::path());
    }
    // `folder` bound onto itself read-only.
    static ScopedMount readOnly(const std::filesystem::path& folder)
    {
        bool ok = privateMountNamespace() &&
                  ::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) == 0;
        if (ok && ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
                          nullptr) != 0) {
            ::umount2(folder.c_str(), MNT_DETACH);
            ok = false;
        }
        return ScopedMount(ok ? folder : std::filesystem::path());
    }

    ScopedMount(ScopedMount&& other) noexcept : m_folder(std::move(other.m_folder))
    {
        other.m_folder.clear();
    }
    ScopedMount& operator=(ScopedMount&&) = delete;
    ~ScopedMount() { release(); }

    bool mounted() const { return !m_folder.empty(); }
    void release()
    {
        if (!m_folder.empty())
            ::umount2(m_folder.c_str(), MNT_DETACH);
        m_folder.clear();
    }

private:
    explicit ScopedMount(std::filesystem::path folder) : m_folder(std::move(folder)) {}
    std::filesystem::path m_folder;
};

} // namespace spoolar::test
