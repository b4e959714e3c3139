#ifndef RAVLEN_QTCOMPAT_H
#define RAVLEN_QTCOMPAT_H

// What differs between the Qt 5 and the Qt 6 build, as the tests see it. The
// one place that asks which Qt it is built against.

#include <QtGlobal>

namespace qtcompat {

#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
// Qt 6's moc hands out the metadata as a QPluginMetaData, under a new name.
constexpr const char *metadataEntryPoint = "qt_plugin_query_metadata_v2";
#else
constexpr const char *metadataEntryPoint = "qt_plugin_query_metadata";
#endif

} // namespace qtcompat

#endif // RAVLEN_QTCOMPAT_H
