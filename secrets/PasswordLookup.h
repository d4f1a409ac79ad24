#pragma once
// Looks up the password of an account that Config.ini gives none, in the order of
// PasswordPlaces.h: the systemd credential, read at once, then the desktop keyring,
// whose answer comes later from the event loop. Shared by both sessions: one account's
// keyring request that is still out is not asked again, and every password found is
// kept for the masks that hide passwords in server text.
#include "secrets/Keyring.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

struct PasswordAnswer {
    bool found = false;
    QByteArray password;
    QByteArray notFoundText; // when not found: the line that says where the program looked
};

class PasswordLookup : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void(const PasswordAnswer&)>;

    // credentialsFolder: as CredentialFile::folderFromEnvironment() gives it, empty when
    // systemd set none. keyring must outlive this object, and this object the event loop:
    // the keyring's requests are its children.
    PasswordLookup(QByteArray credentialsFolder, Keyring& keyring, QObject* parent = nullptr);
    ~PasswordLookup() override;

    // done gets the password of account on server: at once when a credential holds it,
    // else once the keyring answers, unless context is destroyed by then.
    void lookUp(const QByteArray& account, const QByteArray& server, QObject* context, Done done);

    // Every password found so far, each once.
    const QList<QByteArray>& foundPasswords() const { return m_found; }

signals:
    // A password not known before was found: the masks must take it in.
    void passwordFound();

private:
    struct Waiter {
        QPointer<QObject> context;
        Done done;
    };
    struct Request {
        QByteArray account;
        QByteArray server;
        QList<QByteArray> misses;
        QList<Waiter> waiters;
    };

    void keyringAnswered(const QByteArray& key, const Keyring::Answer& answer);
    void remember(const QByteArray& password);

    const QByteArray m_credentialsFolder;
    Keyring& m_keyring;
    QHash<QByteArray, Request> m_keyringRequests; // by key, while the keyring has not answered
    QList<QByteArray> m_found;
};
