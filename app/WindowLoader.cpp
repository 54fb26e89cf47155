#include "WindowLoader.h"

#include "CircularProgressView.h"
#include "ui_MainWindow.h"

#include <QAction>

namespace quorvel {

LoadedWindow loadMainWindow()
{
    LoadedWindow loaded;
    loaded.window = std::make_unique<QMainWindow>();
    Ui::MainWindow ui;
    ui.setupUi(loaded.window.get());

    auto controller = std::make_shared<ViewController>();
    controller->setStatusLabel(ui.statusLabel);
    controller->setSplitACopyButton(ui.splitACopyButton);
    controller->setSplitInPlaceButton(ui.splitInPlaceButton);
    controller->setSplitACopyToButton(ui.splitACopyToButton);
    controller->setVerifyCheckBox(ui.verifyCheckBox);
    controller->setDragDropView(ui.dragDropView);
    controller->setNspProgress(ui.nspProgress);
    controller->setPartProgress(ui.partProgress);

    // The buttons and the window hold the controller weakly: it is owned by LoadedWindow
    // and by any job that runs.
    std::weak_ptr<ViewController> weak = controller;
    QObject::connect(ui.splitACopyButton, &QPushButton::clicked, ui.splitACopyButton,
                     [weak, sender = ui.splitACopyButton] {
                         if (auto strong = weak.lock())
                             strong->splitACopyButtonClicked(sender);
                     });
    QObject::connect(ui.splitACopyToButton, &QPushButton::clicked, ui.splitACopyToButton,
                     [weak, sender = ui.splitACopyToButton] {
                         if (auto strong = weak.lock())
                             strong->splitACopyToButtonClicked(sender);
                     });
    QObject::connect(ui.splitInPlaceButton, &QPushButton::clicked, ui.splitInPlaceButton,
                     [weak, sender = ui.splitInPlaceButton] {
                         if (auto strong = weak.lock())
                             strong->splitInPlaceButtonClicked(sender);
                     });
    QMainWindow* window = loaded.window.get();
    QObject::connect(ui.actionQuit, &QAction::triggered, window, [window] { window->close(); });

    controller->viewDidLoad();
    loaded.controller = std::move(controller);
    return loaded;
}

}  // namespace quorvel
