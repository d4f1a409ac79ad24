#include "LoadSettings.h"

#include <QList>

namespace {

constexpr std::array<const char*, kBotCount> kSectionNames = {"Bot1", "Bot2"};

struct Field {
    const char* key;
    QByteArray BotSettings::*member;
};

// The order in which the values are read: all of Bot1, then all of Bot2.
constexpr std::array<Field, 5> kFields = {{
    {"Username", &BotSettings::Username},
    {"Password", &BotSettings::Password},
    {"Server", &BotSettings::Server},
    {"Home", &BotSettings::Home},
    {"Interval", &BotSettings::Interval},
}};

static_assert(kSectionNames.size() == std::tuple_size_v<decltype(Settings::bots)>);

IniFile loadSettingsFile(const QString& iniPath)
{
    QList<IniFile::Key> wanted;
    for (const char* section : kSectionNames) {
        for (const Field& field : kFields)
            wanted.append(IniFile::Key{section, field.key});
    }
    return IniFile::load(iniPath, wanted);
}

} // namespace

Settings LoadSettings(const QString& iniPath)
{
    const IniFile file = loadSettingsFile(iniPath);

    Settings settings;
    for (BotSlot bot : kBotSlots) {
        for (const Field& field : kFields)
            settings.bots[bot].*field.member = file.value(kSectionNames[bot], field.key);
    }
    return settings;
}

std::optional<IniFile::Key> settingCutByReadBound(const QString& iniPath)
{
    return loadSettingsFile(iniPath).cutEntry();
}

QString configIniPath(const QString& executableDir)
{
    // A root folder already ends in the separator; adding another would still name the same
    // file, but the single one reads better in any message that shows the path.
    if (executableDir.endsWith(QLatin1Char('/')))
        return executableDir + QLatin1String("Config.ini");
    return executableDir + QLatin1String("/Config.ini");
}
