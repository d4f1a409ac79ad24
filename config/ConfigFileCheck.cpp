/*
 * Stats the configuration file and collects one-line warnings: that it exceeds the read bound,
 * naming any setting that bound cut, and that group or other users have any access to it, with a
 * chmod command to paste. A file that stat fails on gives no warnings.
 */
#include "config/ConfigFileCheck.h"

#include "config/IniFile.h"
#include "config/LoadSettings.h"

#include <QFile>

#include <sys/stat.h>

namespace {
constexpr mode_t kOthersAccessMask = S_IRWXG | S_IRWXO;

// The path as a shell word, so that the advice can be pasted as it stands.
QByteArray shellWord(const QByteArray& path)
{
    static constexpr QByteArrayView kPlain("/._-+,:@%=");
    // An empty path is never plain, so it comes out quoted as ''.
    bool plain = !path.isEmpty();
    for (char c : path) {
        const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        plain = plain && (alnum || kPlain.contains(c));
    }
    if (plain)
        return path;
    QByteArray quoted = path;
    // Each ' becomes '\'' (close the quote, add an escaped quote, reopen it), so a'b gives
    // 'a'\''b'.
    quoted.replace('\'', "'\\''");
    return '\'' + quoted + '\'';
}
} // namespace

QList<QByteArray> configFileNotices(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (::stat(name.constData(), &info) != 0)
        return {};
    QList<QByteArray> notices;
    if (info.st_size > IniFile::kMaxFileBytes) {
        QByteArray notice = name + " is larger than 1 MiB; only its first MiB is read";
        if (const std::optional<IniFile::Key> cut = settingCutByReadBound(path))
            notice += ", and [" + cut->section + "] " + cut->name + ", cut at that bound, is left out";
        notices.append(notice + '.');
    }
    if ((info.st_mode & kOthersAccessMask) != 0) {
        // Permission bits in octal, padded to four digits: rw-r--r-- gives 0644.
        const QByteArray mode = QByteArray::number(info.st_mode & 07777, 8).rightJustified(4, '0');
        notices.append("Other users can open " + name + " (mode " + mode +
                       "), which holds passwords: make it yours alone with chmod 600 " + shellWord(name));
    }
    return notices;
}
