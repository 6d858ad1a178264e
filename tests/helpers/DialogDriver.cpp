/*
 * Runs the main dialog on the test thread while a driver thread waits for SetupState.hMainDlg to
 * become a visible window and then runs the script against it. The item helpers below wrap the
 * control messages those scripts send. The shared finished flag, set once RunMainDialog returns,
 * ends each of the driver's waits, including the wait for the dialog to appear.
 */
#include "DialogDriver.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "BoxAnswerer.h"
#include "setup/MainDialog.h"
#include "setup/SetupState.h"

INT_PTR RunMainDialogWith(const std::function<void(HWND dialog)>& script, bool* scriptRan) {
    // Cleared first so that a handle left by an earlier run is not taken for this run's dialog.
    SetupState.hMainDlg = nullptr;
    volatile bool ran = false;
    volatile bool finished = false;
    std::thread driver([&] {
        HWND dialog = nullptr;
        WaitUntil([&] {
            dialog = SetupState.hMainDlg;
            return finished || (dialog && IsWindowVisible(dialog));
        });
        if (!finished && dialog) {
            ran = true;
            script(dialog);
            // A script that failed half-way must not leave the test waiting for ever.
            if (!WaitUntil([&] { return finished; }, 20000)) {
                ADD_FAILURE() << "the script left the dialog open";
                // Answers Yes to any box that the Cancel press raises, so the confirmation ends
                // the dialog instead of leaving it open.
                BoxAnswerer answerer(0, IDYES);
                while (!finished) {
                    PressButton(dialog, IDCANCEL);
                    WaitUntil([&] { return finished; }, 2000);
                }
            }
        }
    });
    INT_PTR result = RunMainDialog();
    // Set before the join so that the driver leaves whatever wait it is still in, even when the
    // dialog never became visible.
    finished = true;
    driver.join();
    SetupState.hMainDlg = nullptr;
    if (scriptRan)
        *scriptRan = ran;
    return result;
}

bool IsItemChecked(HWND dialog, int controlId) {
    return SendMessageA(GetDlgItem(dialog, controlId), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

bool IsItemEnabled(HWND dialog, int controlId) {
    return IsWindowEnabled(GetDlgItem(dialog, controlId)) != FALSE;
}

void ClickItem(HWND dialog, int controlId) {
    SendMessageA(GetDlgItem(dialog, controlId), BM_CLICK, 0, 0);
}

void PressButton(HWND dialog, int controlId) {
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(controlId, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, controlId)));
}

std::string ReadItemText(HWND dialog, int controlId) {
    return ReadControlText(GetDlgItem(dialog, controlId));
}

void WriteItemText(HWND dialog, int controlId, const char* text) {
    SendMessageA(GetDlgItem(dialog, controlId), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
}
