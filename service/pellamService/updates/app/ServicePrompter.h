#pragma once
// The questions the service asks the user: the quit confirmations and the alert about a
// user-interface program of another version. Every text is a key of the user-interface
// program's strings table. The service asks through this interface, so tests answer with a
// script; the program itself shows modal message boxes.

#include <QString>
#include <QStringList>
#include <deque>
#include <memory>
#include <mutex>

struct ServiceAlert {
  QString messageText;      // key; empty: no message text
  QString informativeText;  // key; its text is a format whose "%@" takes the argument
  QString informativeArgument;
  QString firstButton;   // key of the default button
  QString secondButton;  // key of the alternate button
};

class ServicePrompter {
 public:
  enum class Answer { FirstButton, SecondButton };
  virtual ~ServicePrompter() = default;
  // Shows the alert modally and returns the button the user chose.
  virtual Answer ask(const ServiceAlert& alert) = 0;
};

// A modal QMessageBox with the looked-up texts.
class MessageBoxPrompter : public ServicePrompter {
 public:
  Answer ask(const ServiceAlert& alert) override;
  // The informative text with its argument in place of "%@".
  static QString informativeText(const ServiceAlert& alert);
};

// Answers from a script, in order (the first button once the script is used up), and keeps
// every alert it was shown.
class ScriptedPrompter : public ServicePrompter {
 public:
  explicit ScriptedPrompter(std::deque<Answer> answers = {}) : mAnswers(std::move(answers)) {}
  Answer ask(const ServiceAlert& alert) override;
  void push(Answer answer);
  QList<ServiceAlert> asked() const;

 private:
  mutable std::mutex mMutex;
  std::deque<Answer> mAnswers;
  QList<ServiceAlert> mAsked;
};
