#pragma once

#include "platform/seam.h"

#include <QIcon>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

class QGroupBox;
class QLineEdit;
class QPushButton;
class QTimer;

namespace platform {
class DrawingSurface;
}

// Controls as the forms see them: lengths in twips as float, captions, visible and enabled flags.
// Each wraps one Qt widget owned by its parent widget; the wrapper only keeps the twip values.
namespace platform {

class Window;

class Control {
public:
    virtual ~Control() = default;
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    QWidget* widget() const { return m_widget; }
    QString name() const { return m_widget->objectName(); }

    float left() const { return m_left; }
    float top() const { return m_top; }
    float width() const { return m_width; }
    float height() const { return m_height; }
    void setLeft(float twips);
    void setTop(float twips);
    void setWidth(float twips);
    void setHeight(float twips);
    void setBounds(float left, float top, float width, float height);
    // The window the control lies in (itself for a window).
    Window& window();
    // The control is shown at most this high (never less than nothing); height() keeps the value
    // set, which the layout goes on counting with.
    void limitShownHeight(float twips);

    bool visible() const { return !m_widget->isHidden(); }
    void setVisible(bool visible) { m_widget->setVisible(visible); }
    bool enabled() const { return m_widget->isEnabled(); }
    void setEnabled(bool enabled) { m_widget->setEnabled(enabled); }
    // The focus within its window, also while another window is active.
    bool hasFocus() const { return m_widget->window()->focusWidget() == m_widget; }
    void setFocus() { m_widget->setFocus(Qt::OtherFocusReason); }

    // Twips are re-applied, e.g. after the screen's resolution changed.
    virtual void applyGeometry();
    // Pixel offset of the area that children's coordinates start from.
    virtual QPoint clientOrigin() const { return {}; }

protected:
    Control(QWidget* widget, const Control* container, const QString& name);
    // Takes a place the control was moved to from outside, without applying it again.
    void keepPosition(float left, float top) {
        m_left = left;
        m_top = top;
    }

private:
    // Applies the new twips, or leaves them to the window's next animation step shown.
    void geometryChanged();

    QWidget* m_widget;
    const Control* m_container;
    float m_left = 0, m_top = 0, m_width = 0, m_height = 0;
    float m_shownHeightLimit = std::numeric_limits<float>::infinity();
};

// Mouse pointers of a window.
inline constexpr int kPointerDefault = 0;
inline constexpr int kPointerHourglass = 11;

// A top-level window. Height and Top are outer values: the client area lies 330 twips below the
// outer top and 45 twips above the outer bottom, whatever frame the desktop draws.
class Window : public Control {
public:
    static constexpr float kFrameAbove = 330;
    static constexpr float kFrameBelow = 45;
    static constexpr float kFrameSide = 45;

    enum class Border {
        FixedSingle, // system menu and minimise box, in the task bar
        FixedDialog, // close box only, not in the task bar
    };

    explicit Window(const QString& name, Border border = Border::FixedSingle);
    ~Window() override;

    QString caption() const;
    void setCaption(const QString& caption);
    void setIcon(const QIcon& icon);
    QIcon icon() const;

    float clientWidth() const { return width() - 2 * kFrameSide; }
    float clientHeight() const { return height() - kFrameAbove - kFrameBelow; }
    void setClientSize(float width, float height);
    // Centred on the available area of the screen that `standingWith` stands on, or of the
    // primary screen.
    void centreOnScreen(const Window* standingWith = nullptr);

    // kPointerDefault or kPointerHourglass.
    void setMousePointer(int pointer);
    int mousePointer() const { return m_mousePointer; }

    // Shows the window in front, active.
    void show();
    void hide();
    // Asks the window to close, as its close box does; the unload handler runs.
    void unload();
    // Repaints at once, without waiting for the event pump.
    void updateWindow();
    // The keyboard reaches only what can be seen: Tab passes over a control that lies outside
    // the client area or under a panel in front of it, and a focused control that the layout
    // has just moved out of sight hands the focus on to the next one that shows.
    void keepFocusOnWhatIsSeen();

    // Shows the animation step just made: the window's and its controls' geometry, and the
    // picture. Showing a step costs the window system more than the step costs the program, and
    // on some systems much more (under Wine about a frame, on X11 a few milliseconds); so a step
    // shows while the animation keeps its pace, kStepPaceNanos a step, and one that would put it
    // further behind is held, unless the last picture is a frame old. A held step shows with a
    // later one, when that frame is over, or when the animation ends; until then the window system
    // keeps the last step shown, whole. The animation so lasts about the same everywhere, and shows
    // every step where showing one is cheap.
    void showStep();
    static constexpr qint64 kStepPaceNanos = 2'500'000;

    void applyGeometry() override;

    // Persistent drawing: the client area's picture, created on first use, kept over repaints
    // and drawn behind the controls.
    DrawingSurface& surface();
    bool hasSurface() const { return m_surface != nullptr; }

    // The unload handler; runs for every way of closing the window.
    std::function<void()> onUnload;
    // The pointer moved over the bare window surface, not over one of its controls.
    std::function<void()> onMouseMove;
    // One regular file was dropped onto the window or one of its controls; its local path. While
    // this is unset the window takes no drops, and it never takes a folder or several files.
    std::function<void(const QString& path)> onFileDropped;

private:
    friend class Control;
    friend class WindowWidget;
    friend class WindowSteps;
    void holdGeometry(Control* control);
    void showHeldStep();
    qint64 heldUntil() const;
    void frameDue();
    // The window system reports the window's client area at `at`: an answer to one of our own
    // moves, or a move by the user or the window manager, which the twips then follow.
    void movedBySystem(QPoint at);
    QPoint placeOnScreen(QPoint at, QSize size) const;
    void rememberOwnPosition(QPoint at);

    std::unique_ptr<QWidget> m_owned;
    // The places of the client area that our own moves asked for lately, oldest first.
    std::deque<QPoint> m_ownPositions;
    std::unique_ptr<DrawingSurface> m_surface;
    int m_mousePointer = 0;
    bool m_unloading = false;
    int m_animations = 0;            // under way, nested
    std::vector<Control*> m_placing; // their geometry waits for the next step shown
    bool m_stepHeld = false;
    // Of the step clock: the outermost animation's start and steps, and when its last picture was
    // done.
    qint64 m_animationStart = 0;
    qint64 m_animationSteps = 0;
    qint64 m_pictureDone = 0;
    std::unique_ptr<QTimer> m_frameTimer;
};

// An animation of a window's layout in steps, each shown through Window::showStep(); the last
// step is shown when the animation ends.
class WindowSteps {
public:
    explicit WindowSteps(Window& window);
    ~WindowSteps();
    WindowSteps(const WindowSteps&) = delete;
    WindowSteps& operator=(const WindowSteps&) = delete;

private:
    Window& m_window;
};

// The monotonic clock that paces animation steps; tests replace it.
class StepClock {
public:
    virtual ~StepClock() = default;
    virtual qint64 nanoseconds() = 0;
};
template <> StepClock& Seam<StepClock>::real();
inline StepClock& stepClock() {
    return Seam<StepClock>::get();
}

// A panel, with a caption (group box) or without caption and border.
class Frame : public Control {
public:
    Frame(const Control& container, const QString& name, bool withCaption);
    QString caption() const;
    void setCaption(const QString& caption);

private:
    QGroupBox* m_box = nullptr;
};

// Buttons that stand in one place and take turns there (the run and abort buttons): a press in
// the place that comes within the system's double-click interval and distance of the last press
// there repeats it, whichever button each lands on, however many come in a row.
class SharedPlace {
public:
    // Whether a press at the window system's time `ms`, at the screen point `at`, repeats the
    // last press here; it is the last one from then on.
    bool pressRepeats(quint64 ms, QPoint at);

private:
    bool m_pressed = false;
    quint64 m_lastMs = 0;
    QPoint m_lastAt;
};

class CommandButton : public Control {
public:
    CommandButton(const Control& container, const QString& name);
    QString caption() const;
    void setCaption(const QString& caption);
    QIcon picture() const { return m_picture; }
    // A glyph, a one-colour picture such as an arrow, is drawn in the palette's button text
    // colour where the button's face is dark, so that it shows under dark and high-contrast
    // palettes too.
    void setPicture(const QIcon& picture, bool glyph = false);
    void click();
    void applyGeometry() override;
    // Enter presses the default button, Esc the cancel button, wherever the focus is in its window.
    void setDefault(bool isDefault);
    void setCancel(bool isCancel);
    // The button's presses count with those of the other buttons in `place`.
    void standIn(SharedPlace& place);
    // While onClick runs: whether the mouse clicked, rather than a key or the program, and
    // whether its press repeated the last press in the button's place (by the window system's
    // times and the system's double-click interval and distance).
    bool clickedByMouse() const;
    bool pressRepeated() const;

    std::function<void()> onClick;

private:
    QPushButton* button() const;
    void pressOnKeys(std::initializer_list<Qt::Key> keys);
    QColor glyphColour() const;
    void showPicture();
    QIcon m_picture;
    bool m_glyph = false;
    QColor m_glyphShownIn;
    bool m_enterPresses = false;
    bool m_escPresses = false;
};

// A single-line text box without border, locked for the user.
class TextBox : public Control {
public:
    TextBox(const Control& container, const QString& name);
    QString text() const;
    void setText(const QString& text);

private:
    QLineEdit* edit() const;
};

class LogView;
class PacedCall;

// The multi-line, read-only log box, a thin wrapper of its view, which keeps the text exactly, with
// CR LF line ends, and appends in time proportional to the piece appended. The scroll range and
// the scrolling follow once per screen frame while frames are paced (doing them for every line
// of a fast run would show nothing more), else at once.
class LogBox : public Control {
public:
    LogBox(const Control& container, const QString& name);
    ~LogBox() override;
    const QString& text() const;
    // The length of text(), without making the whole text.
    int length() const;
    void setText(const QString& text);
    void append(const QString& piece);
    int selStart() const;
    int selLength() const;
    // Selects from the start, with the caret at the selection's end, which comes into view.
    void setSelLength(int length);
    // Brings the display up to date now, as the next frame would; tests look at it this way.
    void showPending();

private:
    LogView* view() const;
    bool m_showCaret = false;
    std::unique_ptr<PacedCall> m_showLater;
};

} // namespace platform
