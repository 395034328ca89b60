#pragma once

#include <QObject>

#include <functional>

class QEvent;

// An application-wide event filter that calls back for every user input
// (keys, mouse, wheel, touch, tablet), never for timers or painting.
class CInputActivityFilter : public QObject {
    Q_OBJECT
public:
    explicit CInputActivityFilter(std::function<void()> onInput, QObject* parent = nullptr);
    static bool isUserInput(const QEvent& event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> m_onInput;
};
