#pragma once

#include "ViewController.h"

#include <QMainWindow>
#include <memory>

namespace quorvel {

struct LoadedWindow {
    std::unique_ptr<QMainWindow> window;
    std::shared_ptr<ViewController> controller;
};

// Builds the main window from its interface file, makes its controller, connects every
// outlet through its setter and each button to its action, then calls viewDidLoad. The
// only place a controller is made.
LoadedWindow loadMainWindow();

}  // namespace quorvel
