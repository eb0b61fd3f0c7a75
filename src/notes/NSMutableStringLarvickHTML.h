// In-place rewrites of note HTML between the stored form (what the database holds: <object src>,
// <img src="NAME">, <en-todo />, <hr/>) and the display form the HTML reader is given (file links
// with type icons, check box and rule links). The reverse rewrites are for HTML written elsewhere:
// StoredHtmlWriter writes the stored form directly. Every pattern is compiled once per process;
// every function may run on any thread.
#pragma once

#include <QString>

// Stored form to display form: pictures to file URLs in the base folder, objects to file links with
// their type icons, to-do elements to check box links, rules to rule links.
void convertHTMLForAttributedStringWithBasePath(QString &html, const QString &basePath);
// <object src="NAME" /> to <a href="file://PATH"><img src="file://ICON"></a>. Only the source's file
// name counts; a source naming no file (empty, ".", "..") is left as it is.
void convertObjectTagToImageWithBasePath(QString &html, const QString &basePath);
void convertEnTodo_HTML(QString &html);
void convertHRForAttributedString(QString &html);
// The reverse rewrites.
void convertObjectImagesBackToObjects(QString &html);
void convertCheckBoxesToEvernoteCheckboxes(QString &html);
// A paragraph holding a rule link becomes <hr/>, with the paragraph's text before the rule kept in
// front of it and the text after it behind it. Works per paragraph.
void convertHRFromAttributedString(QString &html);

namespace km::notehtml {
// The icon cache folder: <caches>/com.larvickworks.almander/iconCache.
QString iconCacheFolder();
// The extension as an icon name: [A-Za-z0-9]{1,16}, else "unknown".
QString iconNameForExtension(const QString &extension);
// The cached icon file of the extension ("<folder>/<name>.tiff"), made when missing: at once on the
// GUI thread, else later on the main queue (no icon is drawn off the GUI thread). Failures are
// ignored; the path is returned either way.
QString iconFileForExtension(const QString &extension);
// Makes the icon file now (GUI thread only); false when it could not be written.
bool writeIconFile(const QString &extension, const QString &path);
} // namespace km::notehtml
