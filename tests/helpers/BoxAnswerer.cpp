/*
 * Watches the top-level windows of one process for the setup's message boxes and answers each from
 * a worker thread, recording its text, owner, client size and buttons. The constructor starts the
 * thread at once; Run polls about every 15 ms, and HandleBox picks a button from the queue first,
 * then the rule, then the fallback, and posts a click. The queue, the rule, the seen list and the
 * handled list are shared with the test's thread and guarded by lock_. Window text is read without
 * sending messages wherever a busy or hung target must not block the reader.
 */
#include "BoxAnswerer.h"

#include <algorithm>

#include "resources/resource.h"

namespace {

const char kCaption[] = "KLOVA Setup";

// Filter handed to CollectWindow through the LPARAM; a null className or caption matches any
// window.
struct FindContext {
    DWORD processId;
    const char* className;
    const char* caption;
    std::vector<HWND> found;
};

// Always returns TRUE, so every top-level window is visited and all matches collected.
BOOL CALLBACK CollectWindow(HWND window, LPARAM param) {
    FindContext* ctx = reinterpret_cast<FindContext*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid != ctx->processId || !IsWindowVisible(window))
        return TRUE;
    char buffer[256];
    if (ctx->className) {
        if (!GetClassNameA(window, buffer, ARRAYSIZE(buffer)) ||
            lstrcmpA(buffer, ctx->className) != 0)
            return TRUE;
    }
    if (ctx->caption && ReadWindowText(window) != ctx->caption)
        return TRUE;
    ctx->found.push_back(window);
    return TRUE;
}

std::vector<HWND> FindWindows(DWORD processId, const char* className, const char* caption) {
    // A processId of 0 stands for the current process.
    FindContext ctx{processId ? processId : GetCurrentProcessId(), className, caption, {}};
    EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&ctx));
    return ctx.found;
}

} // namespace

std::string ReadWindowText(HWND window) {
    // The text kept with the window itself: read without sending a message, so a thread that
    // is busy (or waiting for us) cannot hold the reader up.
    wchar_t wide[2048] = L"";
    int length = InternalGetWindowText(window, wide, ARRAYSIZE(wide));
    // Zero or less covers both an empty title and a failed read.
    if (length <= 0)
        return std::string();
    char buffer[4096] = "";
    // The output limit is one less than the zeroed buffer, so the result stays terminated even
    // when the conversion is truncated.
    WideCharToMultiByte(CP_ACP, 0, wide, length, buffer, ARRAYSIZE(buffer) - 1, nullptr, nullptr);
    return buffer;
}

std::string ReadControlText(HWND control) {
    char buffer[4096] = "";
    DWORD_PTR result = 0;
    // SMTO_ABORTIFHUNG and a 2000 ms limit make a hung control yield an empty string instead of
    // blocking the test.
    if (!SendMessageTimeoutA(control, WM_GETTEXT, ARRAYSIZE(buffer),
                             reinterpret_cast<LPARAM>(buffer), SMTO_ABORTIFHUNG, 2000, &result))
        return std::string();
    buffer[ARRAYSIZE(buffer) - 1] = '\0';
    return buffer;
}

HWND WaitForProcessWindow(DWORD processId, const char* className, const char* caption,
                          DWORD timeoutMs) {
    DWORD start = GetTickCount();
    for (;;) {
        std::vector<HWND> found = FindWindows(processId, className, caption);
        if (!found.empty())
            return found.front();
        // Unsigned subtraction stays correct across GetTickCount wraparound; the check follows a
        // search, so a timeout of 0 still searches once.
        if (GetTickCount() - start >= timeoutMs)
            return nullptr;
        Sleep(20);
    }
}

bool IsSetupMessageBox(HWND window) {
    char buffer[64];
    if (!GetClassNameA(window, buffer, ARRAYSIZE(buffer)) || lstrcmpA(buffer, "#32770") != 0)
        return false;
    if (ReadWindowText(window) != kCaption)
        return false;
    // A box has the message text control (id 0xFFFF) that HandleBox reads; the setup's main dialog
    // shares the class and caption but holds IDC_TARGET_DIR, so it is excluded.
    return GetDlgItem(window, 0xFFFF) != nullptr && GetDlgItem(window, IDC_TARGET_DIR) == nullptr;
}

BoxAnswerer::BoxAnswerer(DWORD processId, int fallbackButton)
    : processId_(processId ? processId : GetCurrentProcessId()), fallback_(fallbackButton) {
    // Watching starts as soon as the object exists, so buttons should be queued before the box can
    // appear.
    thread_ = std::thread([this] { Run(); });
}

BoxAnswerer::~BoxAnswerer() {
    // Run checks stop_ once per pass, so the join waits at most for the pass in progress.
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
}

void BoxAnswerer::Queue(int button) {
    std::lock_guard<std::mutex> guard(lock_);
    queue_.push_back(button);
}

void BoxAnswerer::SetRule(Rule rule) {
    std::lock_guard<std::mutex> guard(lock_);
    rule_ = std::move(rule);
}

bool BoxAnswerer::WaitForBoxes(size_t count, DWORD timeoutMs) {
    DWORD start = GetTickCount();
    while (Count() < count) {
        if (GetTickCount() - start >= timeoutMs)
            return false;
        Sleep(10);
    }
    return true;
}

std::vector<SeenBox> BoxAnswerer::Boxes() {
    std::lock_guard<std::mutex> guard(lock_);
    // A copy, so the caller reads it without holding the lock.
    return seen_;
}

std::vector<std::string> BoxAnswerer::Texts() {
    std::vector<std::string> texts;
    for (const SeenBox& box : Boxes())
        texts.push_back(box.text);
    return texts;
}

size_t BoxAnswerer::Count() {
    std::lock_guard<std::mutex> guard(lock_);
    return seen_.size();
}

void BoxAnswerer::Run() {
    while (!stop_) {
        {
            // Forget boxes that have closed, so a reused handle counts as a new box.
            std::lock_guard<std::mutex> guard(lock_);
            handled_.erase(std::remove_if(handled_.begin(), handled_.end(),
                                          [](HWND w) { return !IsWindow(w); }),
                           handled_.end());
        }
        // FindWindows already filters by class and caption; IsSetupMessageBox adds the
        // text-control and main-dialog checks.
        for (HWND window : FindWindows(processId_, "#32770", kCaption)) {
            if (IsSetupMessageBox(window))
                HandleBox(window);
        }
        Sleep(15);
    }
}

bool BoxAnswerer::HandleBox(HWND box) {
    // The text is read before the handled check, so an already answered box that has not yet
    // closed is read again each pass but not answered twice.
    std::string text = ReadWindowText(GetDlgItem(box, 0xFFFF));
    int button = 0;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (std::find(handled_.begin(), handled_.end(), box) != handled_.end())
            return false;
        // A rule returning 0 leaves the box unanswered and off the handled list, so it is offered
        // again on the next pass.
        if (!queue_.empty()) {
            button = queue_.front();
            queue_.erase(queue_.begin());
        } else if (rule_) {
            button = rule_(text);
            if (button == 0)
                return false;
        } else {
            button = fallback_;
        }
    }
    // A missing choice falls back to the first existing of IDOK, IDCANCEL, IDNO, IDYES: a fallback
    // of IDCANCEL on an OK-only box presses IDOK. A queued button is consumed even when replaced.
    if (!GetDlgItem(box, button)) {
        const int order[] = {IDOK, IDCANCEL, IDNO, IDYES};
        for (int candidate : order) {
            if (GetDlgItem(box, candidate)) {
                button = candidate;
                break;
            }
        }
    }
    SeenBox seen{text, button, GetWindow(box, GW_OWNER), {}, {}};
    GetClientRect(box, &seen.client);
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        char className[64];
        if (!GetClassNameA(child, className, ARRAYSIZE(className)) ||
            lstrcmpiA(className, "Button") != 0)
            continue;
        SeenButton info{
            GetDlgCtrlID(child), ReadWindowText(child), {}, IsWindowVisible(child) != 0};
        GetWindowRect(child, &info.rect);
        // Two points convert the rectangle's corners from screen to the box's client coordinates.
        MapWindowPoints(nullptr, box, reinterpret_cast<POINT*>(&info.rect), 2);
        seen.buttons.push_back(info);
    }
    std::lock_guard<std::mutex> guard(lock_);
    handled_.push_back(box);
    seen_.push_back(seen);
    // The box goes on the handled list before the click is posted, and posting rather than sending
    // keeps this thread from waiting on the box's thread.
    PostMessageA(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(box, button)));
    return true;
}
