/*
 * Reports a walk's tries and retries. policy hands the transfer layer callbacks bound to this
 * object. Between startWalk and endWalk the notices and the waiting text go through the console
 * runtime; otherwise they go to standard error.
 */
#include "cli/walk_trace.h"

#include <cstdio>

#include "cli/console_runtime.h"
#include "cli/terminal_text.h"

namespace velmorin {
namespace {

std::string seconds(double value) {
  char text[32];
  // Under ten seconds one decimal is kept: 2.5 gives "2.5 s", 12.4 gives "12 s".
  std::snprintf(text, sizeof text, value < 10 ? "%.1f s" : "%.0f s", value);
  return text;
}

}  // namespace

// The callbacks capture this, so the trace must outlive every transfer made with the policy.
TransferPolicy WalkTrace::policy(int retries, double sleepMin, double sleepMax) {
  return {.retries = retries,
          .sleepMin = sleepMin,
          .sleepMax = sleepMax,
          .onRetry = [this](const RetryNotice& n) { retrying(n); },
          .onTry = [this](const TryNotice& n) { tried(n); }};
}

void WalkTrace::startWalk(ConsoleRuntime* runtime) {
  std::lock_guard lock(mutex_);
  runtime_ = runtime;
}

void WalkTrace::endWalk() {
  std::lock_guard lock(mutex_);
  runtime_ = nullptr;
}

void WalkTrace::say(const std::string& line) {
  // Callers tried and retrying already hold mutex_, and say does not lock it itself.
  if (quiet_) return;
  if (runtime_ != nullptr) {
    runtime_->notice(line);
  } else {
    std::fprintf(stderr, "velmorin-cli: %s\n", line.c_str());
    std::fflush(stderr);
  }
}

void WalkTrace::tried(const TryNotice& n) {
  std::lock_guard lock(mutex_);
  const std::string got = n.status != 0 ? n.statusLine : n.cause;
  if (verbose_) say("GET " + terminalText(n.url) + ": " + terminalText(got));
  // An answer clears any waiting text the progress line has shown since a retry.
  if (runtime_ != nullptr) runtime_->waiting("");
}

void WalkTrace::retrying(const RetryNotice& n) {
  std::lock_guard lock(mutex_);
  say(terminalText(n.url) + ": " + terminalText(n.cause) + "; try " + std::to_string(n.attempt) +
      " of " + std::to_string(n.attempts) + " in " + seconds(n.waitSeconds));
  if (runtime_ != nullptr)
    runtime_->waiting("waiting " + seconds(n.waitSeconds) + " before try " +
                      std::to_string(n.attempt) + " of " + std::to_string(n.attempts));
}

std::string noPhotoReason(const std::string& albumTrouble, bool haveLogin) {
  if (!albumTrouble.empty()) {
    // A trouble beginning "HTTP " is taken as an answered status; any other text as a failure to
    // connect.
    return albumTrouble.rfind("HTTP ", 0) == 0
               ? "the album host answered " + terminalText(albumTrouble)
               : "the album host could not be reached: " + terminalText(albumTrouble);
  }
  if (!haveLogin) return "there is no login";
  return "the listing answered but held no photo: the login is probably not valid";
}

}  // namespace velmorin
