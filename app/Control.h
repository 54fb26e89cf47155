#pragma once

#include <QPointer>
#include <utility>

namespace quorvel {

// One control of the window as the controller holds it: weakly, since the window owns it.
// What is asked of a control that is gone, or was never given, is passed over, so that
// the controller says what the window shows without asking first whether it is there.
template <class Widget>
class Control {
public:
    Control() = default;
    explicit Control(Widget* widget) : widget_(widget) {}
    Control& operator=(Widget* widget)
    {
        widget_ = widget;
        return *this;
    }
    Widget* get() const { return widget_; }
    explicit operator bool() const { return !widget_.isNull(); }

    void setHidden(bool hidden) const
    {
        if (widget_)
            widget_->setHidden(hidden);
    }
    void setEnabled(bool enabled) const
    {
        if (widget_)
            widget_->setEnabled(enabled);
    }
    template <class... Texts>
    void setText(const Texts&... texts) const
    {
        if (widget_)
            widget_->setText(texts...);
    }
    // Any other call, made only while the control is there.
    template <class Call>
    void ifThere(Call&& call) const
    {
        if (widget_)
            std::forward<Call>(call)(*widget_);
    }

private:
    QPointer<Widget> widget_;
};

}  // namespace quorvel
