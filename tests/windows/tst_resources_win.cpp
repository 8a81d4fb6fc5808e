// Reads the icon and the version block of the built saver the way Windows reads them from a
// file it does not run (Explorer, the screen-saver list): loaded as a data file, and through
// the version API. Prints one line per failure and a closing result line; the exit code is the
// number of failures.
//
// Usage: tst_resources_win.exe <path of qvBrantol.scr>

#include "win32check.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <vector>

#ifndef QVBRANTOL_VERSION
#error "QVBRANTOL_VERSION must name the project's version, as \"1.0.0\""
#endif

namespace {

// Checks the icon group's header and image widths, then loads the group at 32 pixels and checks
// that image's size; every handle taken here is released before returning.
void testIcon(const wchar_t *path)
{
    // As a data file with image resources, the saver's resources can be read without running any
    // of its code.
    HMODULE module
        = LoadLibraryExW(path, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    check(module != nullptr, "icon: the saver loads as a data file");
    if (!module)
        return;
    HRSRC group = FindResourceW(module, L"IDI_ICON1", MAKEINTRESOURCEW(14)); // RT_GROUP_ICON
    check(group != nullptr, "icon: icon group IDI_ICON1");
    if (group) {
        // The group: a six-byte header with the count, then 14-byte entries whose first byte is
        // the width, 0 meaning 256.
        const auto *data
            = static_cast<const unsigned char *>(LockResource(LoadResource(module, group)));
        const DWORD size = SizeofResource(module, group);
        // The count is the little-endian word at bytes 4 and 5; with bytes 4 and 0 the group lists
        // four images and must be at least 6 + 14 * 4 = 62 bytes long.
        const int count = data && size >= 6 ? data[4] | data[5] << 8 : 0;
        check(count > 0 && size >= DWORD(6 + 14 * count), "icon: the group lists its images");
        bool sizes[4] = {};
        // The loop repeats the size check so that a group shorter than its count claims is never
        // read past its end; all sizes then stay false and the next check fails.
        for (int i = 0; i < count && size >= DWORD(6 + 14 * count); ++i) {
            // A width byte of 0 stands for 256, so a byte of 0 counts toward the 256-pixel image.
            const int width = data[6 + 14 * i] ? data[6 + 14 * i] : 256;
            sizes[0] |= width == 16;
            sizes[1] |= width == 32;
            sizes[2] |= width == 48;
            sizes[3] |= width == 256;
        }
        check(sizes[0] && sizes[1] && sizes[2] && sizes[3],
            "icon: images at 16, 32, 48 and 256 pixels");
        // LoadImageW picks the group's image that best fits 32 by 32, so the size check below
        // shows that a 32-pixel image is there.
        HICON icon = static_cast<HICON>(LoadImageW(module, L"IDI_ICON1", IMAGE_ICON, 32, 32, 0));
        check(icon != nullptr, "icon: loads as a 32-pixel icon");
        if (icon) {
            ICONINFO info {};
            // GetIconInfo hands back bitmaps that the caller owns, which is why both are deleted
            // below whether or not the checks pass.
            check(GetIconInfo(icon, &info) && info.fIcon, "icon: is an icon with its bitmaps");
            BITMAP colour {};
            check(info.hbmColor && GetObjectW(info.hbmColor, sizeof colour, &colour)
                    && colour.bmWidth == 32 && colour.bmHeight == 32,
                "icon: the 32-pixel image is 32 by 32");
            if (info.hbmColor)
                DeleteObject(info.hbmColor);
            if (info.hbmMask)
                DeleteObject(info.hbmMask);
            DestroyIcon(icon);
        }
    }
    // Reached on every path once the module loaded, including when the group is missing.
    FreeLibrary(module);
}

void testVersion(const wchar_t *path)
{
    DWORD ignored = 0;
    // A size of 0 means the file has no version block or could not be read, and nothing further is
    // checked.
    const DWORD size = GetFileVersionInfoSizeW(path, &ignored);
    check(size > 0, "version: the saver has a version block");
    if (size == 0)
        return;
    std::vector<unsigned char> block(size);
    check(GetFileVersionInfoW(path, 0, size, block.data()), "version: the block reads");

    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT length = 0;
    check(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void **>(&fixed), &length) && fixed,
        "version: fixed version");
    if (fixed) {
        unsigned major = 0, minor = 0, patch = 0;
        // Parts missing from the version string stay 0: "2.3" is read as 2.3.0.
        std::sscanf(QVBRANTOL_VERSION, "%u.%u.%u", &major, &minor, &patch);
        // For 2.3.4 the file version must be 0x00020003 and 0x00040000: major and minor in the
        // high word, patch above a build number of 0.
        check(fixed->dwFileVersionMS == (major << 16 | minor)
                && fixed->dwFileVersionLS == patch << 16
                && fixed->dwProductVersionMS == fixed->dwFileVersionMS
                && fixed->dwProductVersionLS == fixed->dwFileVersionLS,
            "version: file and product version are the project's version");
        check(fixed->dwFileType == VFT_APP, "version: file type application");
    }

    // The strings are looked up under the language and code page that the block itself
    // declares, as Explorer does.
    struct Translation
    {
        WORD language;
        WORD codePage;
    } *translation = nullptr;
    // The length must cover at least one language and code page pair; only the first pair is used.
    const bool declared = VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation",
                              reinterpret_cast<void **>(&translation), &length)
        && translation && length >= sizeof *translation;
    check(declared, "version: a translation is declared");
    if (!declared)
        return;

    wchar_t version[32];
    // %hs widens the narrow version string so it can be compared with the block's wide strings.
    std::swprintf(version, 32, L"%hs", QVBRANTOL_VERSION);
    const struct
    {
        const wchar_t *key;
        const wchar_t *expected;
        const char *name;
    } strings[] = {
        { L"OriginalFilename", L"qvBrantol.scr", "version: OriginalFilename qvBrantol.scr" },
        { L"InternalName", L"qvBrantol", "version: InternalName qvBrantol" },
        { L"ProductName", L"qvBrantol", "version: ProductName qvBrantol" },
        { L"FileDescription", L"qvBrantol screen saver", "version: FileDescription" },
        { L"FileVersion", version, "version: FileVersion is the project's version" },
        { L"ProductVersion", version, "version: ProductVersion is the project's version" },
    };
    for (const auto &row : strings) {
        wchar_t key[128];
        // Language 0x0409 with code page 0x04b0 gives the key
        // \StringFileInfo\040904b0\ProductName.
        std::swprintf(key, 128, L"\\StringFileInfo\\%04x%04x\\%ls", translation->language,
            translation->codePage, row.key);
        wchar_t *value = nullptr;
        const bool found
            = VerQueryValueW(block.data(), key, reinterpret_cast<void **>(&value), &length)
            && value;
        // The && stops before wcscmp when the value was not found, so a null value is never
        // compared.
        check(found && std::wcscmp(value, row.expected) == 0, row.name);
    }
}

} // namespace

int main(int argc, char *argv[])
{
    // A wrong argument count exits with 1 before any test runs; otherwise the exit code is the
    // failure count.
    if (argc != 2) {
        std::fprintf(stderr, "usage: tst_resources_win <qvBrantol.scr>\n");
        return 1;
    }
    wchar_t path[MAX_PATH];
    // The path arrives in the ANSI code page and is widened because the Win32 calls here take wide
    // strings.
    MultiByteToWideChar(CP_ACP, 0, argv[1], -1, path, MAX_PATH);
    testIcon(path);
    testVersion(path);
    return finish("tst_resources_win");
}
