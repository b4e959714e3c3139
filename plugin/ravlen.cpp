// SPDX-License-Identifier: MIT
// Library level: the plugin's verification text. Qt generates the plugin
// instance and metadata entry points from ravlenPlugin's Q_PLUGIN_METADATA;
// rcc's generated code registers the icons when the library loads and
// unregisters them when it unloads.

#include <QtGlobal>

#define RAVLEN_STR2(x) #x
#define RAVLEN_STR(x) RAVLEN_STR2(x)

#if defined(__x86_64__)
#    define RAVLEN_BUILD_ARCH "x86_64"
#elif defined(__i386__)
#    define RAVLEN_BUILD_ARCH "i386"
#elif defined(__aarch64__)
#    define RAVLEN_BUILD_ARCH "aarch64"
#elif defined(__arm__)
#    define RAVLEN_BUILD_ARCH "arm"
#else
#    define RAVLEN_BUILD_ARCH "unknown"
#endif

#if defined(__linux__)
#    define RAVLEN_BUILD_OS "linux"
#elif defined(__FreeBSD__)
#    define RAVLEN_BUILD_OS "freebsd"
#else
#    define RAVLEN_BUILD_OS "unknown"
#endif

#if defined(__clang__)
#    define RAVLEN_BUILD_COMPILER "clang-" RAVLEN_STR(__clang_major__)
#elif defined(__GNUC__)
#    define RAVLEN_BUILD_COMPILER "g++-" RAVLEN_STR(__GNUC__)
#else
#    define RAVLEN_BUILD_COMPILER "unknown"
#endif

#if defined(QT_NO_DEBUG)
#    define RAVLEN_BUILD_DEBUG "false"
#else
#    define RAVLEN_BUILD_DEBUG "true"
#endif

// Four lines, no line feed after the last: the form plugin loaders compare
// field by field before they accept a library.
extern "C" Q_DECL_EXPORT const char *qt_plugin_query_verification_data()
{
    static const char verificationData[] =
        "pattern=QT_PLUGIN_VERIFICATION_DATA\n"
        "version=" QT_VERSION_STR "\n"
        "debug=" RAVLEN_BUILD_DEBUG "\n"
        "buildkey=" RAVLEN_BUILD_ARCH " " RAVLEN_BUILD_OS " " RAVLEN_BUILD_COMPILER " full-config";
    return verificationData;
}
