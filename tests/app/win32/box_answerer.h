// Answers the message boxes that the window under test opens with
// MessageBoxExW. A second thread looks for a box titled "TAVIConvert" every
// few milliseconds, writes down what it shows and answers it as a person
// would, with a key or the close box. A box that comes when no answer is left
// is closed and counts as unexpected, so a test never hangs on a box.
#pragma once

#include <windows.h>

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace app_test {

enum class Answer { kReturn, kEscape, kCloseBox };

struct SeenBox {
  std::wstring text;
  std::vector<int> button_ids;  // IDOK, IDCANCEL, in id order
  int default_id = 0;
  HICON icon = nullptr;  // the one the box shows
  HWND owner = nullptr;
  bool owner_disabled = false;
  bool answered = false;  // false: closed because no answer was left
};

class BoxAnswerer {
 public:
  explicit BoxAnswerer(std::deque<Answer> answers) : answers_(std::move(answers)) {
    thread_ = std::thread([this] { Watch(); });
  }
  ~BoxAnswerer() {
    stop_ = true;
    thread_.join();
  }

  // Called on the watching thread with each box just before it is answered.
  void BeforeEachAnswer(std::function<void(HWND box)> hook) { before_ = std::move(hook); }

  std::vector<SeenBox> seen() {
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_;
  }

 private:
  void Watch() {
    HWND last = nullptr;
    while (!stop_) {
      HWND box = FindWindowW(L"#32770", L"TAVIConvert");
      if (box != nullptr && box != last && IsWindowVisible(box) &&
          GetDlgItem(box, IDOK) != nullptr) {
        last = box;
        Answer(box);
      }
      Sleep(10);
    }
  }

  void Answer(HWND box) {
    SeenBox seen;
    wchar_t text[1024] = {};
    // Message boxes keep their text in a static control of id 0xFFFF.
    GetDlgItemTextW(box, 0xFFFF, text, 1024);
    seen.text = text;
    for (const int id : {IDOK, IDCANCEL}) {
      if (GetDlgItem(box, id) != nullptr) seen.button_ids.push_back(id);
    }
    const LRESULT def_id = SendMessageW(box, DM_GETDEFID, 0, 0);
    if (HIWORD(def_id) == DC_HASDEFID) seen.default_id = LOWORD(def_id);
    // The icon is a static control: id 0x0014 in Windows' box, 1088 in Wine's.
    for (const int id : {0x0014, 1088}) {
      if (GetDlgItem(box, id) == nullptr) continue;
      seen.icon = reinterpret_cast<HICON>(SendDlgItemMessageW(box, id, STM_GETICON, 0, 0));
    }
    seen.owner = GetWindow(box, GW_OWNER);
    seen.owner_disabled = seen.owner != nullptr && !IsWindowEnabled(seen.owner);
    app_test::Answer answer = app_test::Answer::kCloseBox;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      seen.answered = !answers_.empty();
      if (seen.answered) {
        answer = answers_.front();
        answers_.pop_front();
      }
      seen_.push_back(seen);
    }
    if (before_) before_(box);
    switch (answer) {
      case app_test::Answer::kReturn: PostMessageW(box, WM_KEYDOWN, VK_RETURN, 0); break;
      case app_test::Answer::kEscape: PostMessageW(box, WM_KEYDOWN, VK_ESCAPE, 0); break;
      case app_test::Answer::kCloseBox: PostMessageW(box, WM_CLOSE, 0, 0); break;
    }
  }

  std::mutex mutex_;
  std::deque<app_test::Answer> answers_;
  std::vector<SeenBox> seen_;
  std::function<void(HWND)> before_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace app_test
