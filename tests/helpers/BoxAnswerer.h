// Answers the setup's message boxes from a second thread, in this process or another one.
//
// A message box is a "#32770" window captioned "KLOVA Setup" that holds the text control
// 0xFFFF and is not the main dialog. Each box seen is recorded with its text and answered
// with the next queued button (or a rule), by posting WM_COMMAND to it.
#pragma once

#include <windows.h>

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct SeenButton {
    int id;
    std::string label;
    RECT rect; // in the box's client coordinates
    bool visible;
};

struct SeenBox {
    std::string text;
    int pressed;                     // the button id posted to the box
    HWND owner;                      // the box's owner window
    std::vector<SeenButton> buttons; // in creation order, as the box showed them
    RECT client;                     // the box's client rectangle
};

class BoxAnswerer {
  public:
    // Chooses the button for a box from its text; return 0 to leave the box open.
    using Rule = std::function<int(const std::string& text)>;

    // processId 0 watches this process. fallbackButton answers boxes when no answer is
    // queued; when the box lacks it, its first button of OK, Cancel, No, Yes is pressed.
    explicit BoxAnswerer(DWORD processId = 0, int fallbackButton = IDCANCEL);
    ~BoxAnswerer();
    BoxAnswerer(const BoxAnswerer&) = delete;
    BoxAnswerer& operator=(const BoxAnswerer&) = delete;

    // Answers queued in order, one per box.
    void Queue(int button);
    // A rule that decides every box while set (queued answers are used first).
    void SetRule(Rule rule);

    // Waits up to timeoutMs for at least count boxes to have been answered.
    bool WaitForBoxes(size_t count, DWORD timeoutMs = 20000);
    std::vector<SeenBox> Boxes();
    std::vector<std::string> Texts();
    size_t Count();

  private:
    void Run();
    bool HandleBox(HWND box);

    DWORD processId_;
    int fallback_;
    std::mutex lock_;
    std::vector<int> queue_;
    Rule rule_;
    std::vector<SeenBox> seen_;
    std::vector<HWND> handled_;
    volatile bool stop_ = false;
    std::thread thread_;
};

// Caption of a window, or text of a static control or button, of any process, read without
// sending a message.
std::string ReadWindowText(HWND window);
// Text of a control that keeps its own text (an edit box), of any process: WM_GETTEXT with a
// time-out; empty when the owning thread does not answer.
std::string ReadControlText(HWND control);

// The first visible top-level window of processId (0: this process) of the given class
// and caption (either may be null), waiting up to timeoutMs for it to appear.
HWND WaitForProcessWindow(DWORD processId, const char* className, const char* caption,
                          DWORD timeoutMs = 20000);

// Is a message box (by the rule above)?
bool IsSetupMessageBox(HWND window);
