#pragma once

#include <QString>

// The app's folders: Application Support (the app's own data: the store, caches), Documents
// (files meant for people: exports, consent forms) and the temporary folder. Tests point all
// three into a folder of their own.
class AppPaths {
public:
    // Each returns an absolute path, or an empty text when the folder cannot be had.
    // The folders are not created here; writers create what they need.
    static QString applicationSupport();
    static QString documents();
    static QString temporary();

    // From now on the three folders are "ApplicationSupport", "Documents" and "tmp" inside
    // `root` (an empty text restores the platform's folders). For tests and tools.
    static void useRoot(const QString& root);
};
