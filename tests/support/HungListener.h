#pragma once
// A listener that never completes a handshake: its accept queue is kept full by
// connections nobody accepts, so the kernel drops every further SYN and a connect
// to it hangs in the connecting state until the client gives up.
#include <QString>

#include <vector>

class HungListener {
public:
    HungListener() = default;
    ~HungListener();
    HungListener(const HungListener&) = delete;
    HungListener& operator=(const HungListener&) = delete;

    // Empty on success, else what failed.
    QString listen(const QString& ipv4Address, quint16 port);

private:
    int m_listener = -1;
    std::vector<int> m_fillers;
};
