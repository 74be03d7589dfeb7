#pragma once

#include "audio/AudioEncoder.h"

#include <QObject>
#include <QString>

namespace audio {

// What the converter and the joiner share of their output: its format with
// the settings of each format, the destination file and the seven tags
// written into it. The settings hold for every later start until changed.
class TaggedOutput : public QObject {
    Q_OBJECT
    Q_PROPERTY(qint32 OutputFormat READ OutputFormat WRITE setOutputFormat)
    Q_PROPERTY(QString DestinationFile READ DestinationFile WRITE setDestinationFile)
    Q_PROPERTY(QString TagTitle READ TagTitle WRITE setTagTitle)
    Q_PROPERTY(QString TagArtist READ TagArtist WRITE setTagArtist)
    Q_PROPERTY(QString TagAlbum READ TagAlbum WRITE setTagAlbum)
    Q_PROPERTY(QString TagYear READ TagYear WRITE setTagYear)
    Q_PROPERTY(QString TagTrack READ TagTrack WRITE setTagTrack)
    Q_PROPERTY(QString TagGenre READ TagGenre WRITE setTagGenre)
    Q_PROPERTY(QString TagComment READ TagComment WRITE setTagComment)

public:
    // Codes of the converter's and the joiner's Error event, one for each
    // fault both can meet (Transcoder's failures carry them); the joiner
    // adds its own after these.
    enum OutputError : qint32 {
        ErrSourceOpen = 1,   // a source is missing, unreadable, not audio or corrupt
        ErrDestination = 2,  // the output cannot be written (or is a source itself)
        ErrEncoder = 3,      // the settings cannot be encoded / encoder failure
        ErrNotSupported = 4, // format not available (APE encoding)
        ErrBusy = 5,         // a start while a conversion or join runs
        ErrDecode = 6,       // a source failed to decode midway
    };

    explicit TaggedOutput(QObject* parent = nullptr);

    // The output format: 1 WAV, 2 ACM WAV (WAV with a chosen codec), 3 MP3, 4 WMA, 5 OGG, 6 APE.
    qint32 OutputFormat() const { return m_setup.OutputFormat; }
    void setOutputFormat(qint32 format) { m_setup.OutputFormat = format; }
    // The settings of each format.
    void SetWAVSettings(const tWAVSettings& s) { m_setup.WAV = s; }
    void SetMP3Settings(const tMP3Settings& s) { m_setup.MP3 = s; }
    void SetWMASettings(const tWMASettings& s) { m_setup.WMA = s; }
    void SetOGGSettings(const tOGGSettings& s) { m_setup.OGG = s; }
    // Names as cAudioConverter::EnumACMTags and EnumACMFormats list them.
    void SetACMSettings(const QString& tagName, const QString& formatName);
    void SetAPESettings(qint32 level) { m_setup.APELevel = level; }

    QString DestinationFile() const { return m_sDestinationFile; }
    void setDestinationFile(const QString& path) { m_sDestinationFile = path; }

    const wire::TagTexts& Tags() const { return m_tags; }
    QString TagTitle() const { return m_tags.title; }
    QString TagArtist() const { return m_tags.artist; }
    QString TagAlbum() const { return m_tags.album; }
    QString TagYear() const { return m_tags.year; }
    QString TagTrack() const { return m_tags.track; }
    QString TagGenre() const { return m_tags.genre; }
    QString TagComment() const { return m_tags.comment; }
    void setTagTitle(const QString& s) { m_tags.title = s; }
    void setTagArtist(const QString& s) { m_tags.artist = s; }
    void setTagAlbum(const QString& s) { m_tags.album = s; }
    void setTagYear(const QString& s) { m_tags.year = s; }
    void setTagTrack(const QString& s) { m_tags.track = s; }
    void setTagGenre(const QString& s) { m_tags.genre = s; }
    void setTagComment(const QString& s) { m_tags.comment = s; }

protected:
    void ClearTags() { m_tags = wire::TagTexts(); }

    EncoderSetup m_setup;
    wire::TagTexts m_tags;
    QString m_sDestinationFile;
};

} // namespace audio
