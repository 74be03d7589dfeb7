#include "dialogs/mdlSetFormIcon32.h"

#include "core/AppPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QMutex>
#include <QPixmap>
#include <QRegularExpression>
#include <QThreadPool>
#include <QWaitCondition>

#include <memory>

namespace dialogs {

namespace {
// The group's files in `folder`, in name order.
QStringList groupFiles(const QString& folder, const QString& name) {
    const QDir dir(folder);
    if (!dir.exists()) return {};
    const QRegularExpression re(
        QStringLiteral("^%1(_\\d+)?\\.(png|ico|svg)$").arg(QRegularExpression::escape(name)),
        QRegularExpression::CaseInsensitiveOption);
    QStringList found;
    const QStringList files = dir.entryList(QDir::Files, QDir::Name);
    for (const QString& file : files)
        if (re.match(file).hasMatch()) found << dir.filePath(file);
    return found;
}

// The group's files in the program folder's "icons" folder, else in the installation's.
QStringList groupFiles(const QString& programFolder, const QString& installFolder, const QString& name) {
    const QStringList files = groupFiles(programFolder + QLatin1String("/icons"), name);
    return files.isEmpty() ? groupFiles(installFolder + QLatin1String("/icons"), name) : files;
}

// A group read ahead on another thread: its files, and the pictures of each
// file that needs no more than decoding (an SVG is left to the icon itself).
struct ReadAhead {
    enum class Stage { Waiting, Reading, Read, Taken };
    Stage stage = Stage::Waiting;
    QStringList files;
    QList<QList<QImage>> pictures; // one list per file; empty for a file read at use
};

// The read-aheads nobody has taken yet, by cache key.
struct ReadAheads {
    QMutex mutex;
    QWaitCondition read;
    QHash<QString, std::shared_ptr<ReadAhead>> pending;
};
ReadAheads& readAheads() {
    static auto* const all = new ReadAheads; // never destroyed, like the cache
    return *all;
}

QString cacheKey(const QString& programFolder, const QString& installFolder, const QString& iconName) {
    return programFolder + QChar(u'\n') + installFolder + QChar(u'\n') + iconName;
}

// The files of a group read ahead for `key`, with their pictures; false when
// none was, or when its reading had not begun (it is then not begun at all,
// and the caller reads the files itself rather than waiting for a busy pool).
bool takeReadAhead(const QString& key, QStringList* files, QList<QList<QImage>>* pictures) {
    ReadAheads& all = readAheads();
    QMutexLocker lock(&all.mutex);
    const std::shared_ptr<ReadAhead> ahead = all.pending.take(key);
    if (!ahead) return false;
    if (ahead->stage == ReadAhead::Stage::Waiting) {
        ahead->stage = ReadAhead::Stage::Taken;
        return false;
    }
    while (ahead->stage != ReadAhead::Stage::Read)
        all.read.wait(&all.mutex);
    *files = ahead->files;
    *pictures = ahead->pictures;
    return true;
}

} // namespace

QIcon LoadFormIcon(const QString& iconName) {
    if (iconName.isEmpty()) return QIcon();
    // Every window asks for the same few icons, and reading an icon decodes
    // all its files: each is read once per folder pair and then shared.
    // (Never destroyed: pictures must not outlive the application object.)
    static auto* const cache = new QHash<QString, QIcon>;
    const QString programFolder = core::ProgramFolder();
    const QString installFolder = core::InstallFolder();
    const QString key = cacheKey(programFolder, installFolder, iconName);
    const auto cached = cache->constFind(key);
    if (cached != cache->constEnd()) return *cached;
    QIcon icon;
    QStringList files;
    QList<QList<QImage>> pictures;
    // Pictures decoded ahead make the same icon as its files would, except on
    // a high-density screen, where the icon also looks for "@2x" files.
    const bool plainScreen = !qGuiApp || qGuiApp->devicePixelRatio() <= 1.0;
    // A reading that found no files may have come before the installer put
    // them in place: they are looked for again.
    if (takeReadAhead(key, &files, &pictures) && plainScreen && !files.isEmpty()) {
        for (qsizetype i = 0; i < files.size(); ++i) {
            if (pictures.at(i).isEmpty()) {
                icon.addFile(files.at(i));
                continue;
            }
            for (const QImage& picture : pictures.at(i))
                icon.addPixmap(QPixmap::fromImage(picture));
        }
    } else {
        for (const QString& file : groupFiles(programFolder, installFolder, iconName))
            icon.addFile(file);
    }
    // A name with no files is looked up again next time (its files may arrive).
    if (!icon.isNull()) cache->insert(key, icon);
    return icon;
}

void ReadFormIconAhead(const QString& iconName) {
    if (iconName.isEmpty()) return;
    const QString programFolder = core::ProgramFolder();
    const QString installFolder = core::InstallFolder();
    const QString key = cacheKey(programFolder, installFolder, iconName);
    auto ahead = std::make_shared<ReadAhead>();
    {
        ReadAheads& all = readAheads();
        QMutexLocker lock(&all.mutex);
        all.pending.insert(key, ahead);
    }
    QThreadPool::globalInstance()->start([ahead, programFolder, installFolder, iconName] {
        ReadAheads& all = readAheads();
        {
            QMutexLocker lock(&all.mutex);
            if (ahead->stage == ReadAhead::Stage::Taken) return;
            ahead->stage = ReadAhead::Stage::Reading;
        }
        QStringList files = groupFiles(programFolder, installFolder, iconName);
        QList<QList<QImage>> pictures;
        for (const QString& file : files) {
            QList<QImage> read;
            if (file.endsWith(QLatin1String(".png"), Qt::CaseInsensitive)) {
                // As an icon reads a file: every picture in it. Read as the
                // PNG its name says: a reader left to find the format first
                // loads every image plugin to ask it, and the splash waits.
                // A file that is no PNG gives nothing here and is read by
                // the icon itself.
                QImageReader reader(file, "png");
                reader.setAutoDetectImageFormat(false);
                QImage image;
                while (reader.read(&image))
                    read.append(image);
            }
            pictures.append(read);
        }
        {
            QMutexLocker lock(&all.mutex);
            ahead->files = files;
            ahead->pictures = std::move(pictures);
            ahead->stage = ReadAhead::Stage::Read;
            all.read.wakeAll();
        }
        // The main window's pictures are read by icons that look for their
        // format among the image plugins: those are loaded here, off the
        // GUI thread, once the splash has its pictures.
        if (!files.isEmpty()) QImageReader(files.constFirst()).format();
    });
}

} // namespace dialogs
