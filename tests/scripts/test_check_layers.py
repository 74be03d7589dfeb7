#!/usr/bin/env python3
"""The layer checker on small trees: a clean tree passes, and each rule fails
on the one file that breaks it."""
import pathlib
import subprocess
import sys
import tempfile
import unittest

CHECKER = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "check-layers.py"

TABLE = '''
namespace mainwindow {
std::vector<ToolInfo> makeTools() {
    return {{"Audio Converter", "Audio Converter"}, {"Audio Joiner", "Audio Joiner"}};
}
} // namespace mainwindow
'''

RUNTOOL_CLEAN = '''
#include "mainwindow/ToolsTable.h"
void frmMain::RunTool(const QString& key) {
    const mainwindow::ToolInfo* tool = mainwindow::FindTool(key);
    if (!tool) return;
    if (tool->addFilesWhenEmpty && rows == 0) RunCommand("Add Files");
    mainwindow::ToolOpenFor(key)(LaunchContext(key));
}
'''


def tree(root, files):
    for name, text in files.items():
        path = root / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text, encoding="utf-8")


def run(files):
    with tempfile.TemporaryDirectory() as folder:
        src = pathlib.Path(folder) / "src"
        tree(src, files)
        done = subprocess.run([sys.executable, str(CHECKER), str(src)], capture_output=True, text=True)
        return done.returncode, done.stdout


BASE = {
    "core/Registry.cpp": '#include "core/Registry.h"\n#include "components/cAudioConverter.h"\n#include <QString>\n',
    "core/Registry.h": "#pragma once\n",
    "components/cAudioConverter.h": '#pragma once\n#include "audio/Transcoder.h"\n#include <QObject>\n',
    "audio/Transcoder.h": '#pragma once\n#include "workerhost/SourceFile.h"\n#include "threads/JobThread.h"\n',
    "workerhost/SourceFile.h": '#pragma once\n#include "threads/OffGuiThread.h"\n#include "wire/WorkerWire.h"\n'
                               '#include "files/Descriptor.h"\n',
    "threads/JobThread.h": "#pragma once\n#include <QObject>\n",
    # What both sides of the worker processes speak, under both.
    "wire/WorkerWire.h": '#pragma once\n#include "files/Descriptor.h"\n#include "id3/Mp3Tags.h"\n',
    # The readers run in the worker processes: the worker's program and the
    # readers themselves include them, and they include the wire below.
    "readers/HeaderBounds.cpp": '#include "readers/HeaderBounds.h"\n#include "wire/WorkerProtocol.h"\n'
                                '#include "libraries/FFmpegHandles.h"\n#include "id3/Mp3Tags.h"\n',
    "workerprogram/MediaService.cpp": '#include "readers/MediaExamine.h"\n#include "wire/WorkerWire.h"\n',
    "dialogs/frmNotes.cpp": '#include "core/Registry.h"\n#include <QDialog>\n',
    "dialogs/frmNotes.h": "#pragma once\nnamespace core {\nclass Registry;\nstruct Row;\n} // namespace core\n"
                          "namespace dialogs::chrome {\nvoid ShowNotes() {}\n} // namespace dialogs::chrome\n",
    # The jobs stand between core and the settings.
    "jobs/BatchRun.h": '#pragma once\n#include "core/Registry.h"\n#include "components/cAudioConverter.h"\n'
                       "namespace jobs {\nclass BatchRun {\n};\n}\n",
    "settings/Record.cpp": '#include "core/Registry.h"\n#include "jobs/BatchRun.h"\n',
    "options/frmOptions.cpp": '#include "dialogs/frmNotes.h"\n#include "settings/Record.h"\n#include <QCheckBox>\n',
    "itemlists/Templates.h": "#pragma once\nnamespace itemlists {\nbool RunNoticApp(const NoticeFileValues& file);\n}\n",
    "itemlists/Templates.cpp": '#include "itemlists/Templates.h"\n#include "settings/Record.h"\n'
                               "namespace itemlists {\nbool RunNoticApp(const NoticeFileValues& file) {\n"
                               "    return false;\n}\n}\n",
    "listviews/TemplatesGrid.h": '#pragma once\n#include "itemlists/Templates.h"\n'
                                 "namespace listviews {\nbool RunNoticApp(cGrid& mainGrid);\n}\n",
    "listviews/TemplatesGrid.cpp": '#include "listviews/TemplatesGrid.h"\n#include "options/frmOptions.h"\n'
                                   "namespace listviews {\nbool RunNoticApp(cGrid& mainGrid) {\n"
                                   "    return RunNoticApp(LastRow(mainGrid));\n}\n}\n",
    "toolframe/frmBatchTool.h": '#pragma once\n#include "listviews/TemplatesGrid.h"\n'
                                "namespace toolframe {\nclass frmBatchTool {\n};\n}\n",
    # The product's names stay global: a window, its members, a control class,
    # main(), and helpers of a .cpp in an unnamed namespace.
    "ripping/frmCDRipper.h": '#pragma once\n#include "toolframe/frmBatchTool.h"\n'
                             "class frmCDRipper : public toolframe::frmBatchTool {\n};\n"
                             "namespace ripping {\nvoid OpenCDRipper(const ToolLaunch& launch);\n}\n",
    "ripping/frmCDRipper.cpp": '#include "toolframe/frmBatchTool.h"\n#include "files/ReadFully.h"\n'
                               "namespace {\nint Helper() {\n    return 1;\n}\n}\n"
                               "frmCDRipper::frmCDRipper(cImageList* imgMenu)\n"
                               "    : frmBatchTool(Design{}, [] { return 1; }), m_list{1, 2}, m_job(nullptr) {\n}\n"
                               "const QHash<QString, std::function<void()>>& frmCDRipper::Commands() {\n}\n",
    "controls/cGrid.h": "#pragma once\nclass cGrid {\n};\nQ_DECLARE_METATYPE(cGrid)\nclass Glimmet {\n};\n",
    "app/main.cpp": "int main(int argc, char** argv) {\n    return 0;\n}\n",
    "files/ReadFully.h": "#pragma once\nnamespace files {\nqint64 ReadFully(int fd);\n}\n",
    "id3/TagFile.cpp": '#include "files/ReadFully.h"\n',
    "mainwindow/ToolsTable.cpp": TABLE,
    "mainwindow/frmMainCommands.cpp": RUNTOOL_CLEAN,
}


class CheckLayers(unittest.TestCase):
    def test_clean_tree_passes(self):
        code, out = run(BASE)
        self.assertEqual(code, 0, out)

    def test_faults(self):
        cases = {
            "upward include": ("core/Registry.cpp", '#include "mainwindow/frmMain.h"\n', "must not include"),
            "widget in a base folder": ("core/Registry.cpp", "#include <QWidget>\n", "widget-free base library"),
            "Qt Gui in a base folder": ("core/Registry.h", "#pragma once\n#include <QColor>\n",
                                        "widget-free base library"),
            "GUI folder from a base folder": ("threads/JobThread.cpp", '#include "controls/cGrid.h"\n',
                                              "widget-free base library"),
            "widget in a base file of settings": ("settings/Record.cpp", "#include <QCheckBox>\n",
                                                  "widget-free base library"),
            "function defined in another folder's namespace": (
                "dialogs/frmNotes.h", "namespace core {\nclass Registry;\nvoid ShowNotes() {}\n}\n",
                "defines code in namespace core"),
            "class defined in a nested namespace of another folder": (
                "controls/ControlColor.h", "namespace components::colours {\nstruct Colour {\n    int rgb;\n};\n}\n",
                "defines code in namespace components"),
            "window in a base folder": ("itemlists/Templates.cpp", '#include "listviews/TemplatesGrid.h"\n',
                                        "widget-free base library"),
            "tool window uses another": ("ripping/frmCDRipper.cpp", '#include "conversion/frmConverter.h"\n',
                                         "must not include"),
            "core includes a job": ("core/Registry.cpp", '#include "jobs/BatchRun.h"\n', "must not include"),
            "a job includes the settings": ("jobs/BatchRun.h", '#include "settings/Record.h"\n', "must not include"),
            "widget in a job": ("jobs/BatchRun.cpp", "#include <QWidget>\n", "widget-free base library"),
            "a job defined in namespace core": ("jobs/BatchRun.h", "namespace core {\nclass BatchRun {\n};\n}\n",
                                                "defines code in namespace core"),
            "settings uses itemlists": ("settings/Record.cpp", '#include "itemlists/Templates.h"\n',
                                        "must not include"),
            "base header declares a GUI function": (
                "itemlists/Templates.h",
                "#pragma once\nnamespace itemlists {\nbool RunNoticApp(const NoticeFileValues& file);\n"
                "bool RunNoticApp(cGrid& mainGrid);\n}\n",
                "declares RunNoticApp, which only src/listviews/TemplatesGrid.cpp"),
            "helper class outside its folder's namespace": (
                "controls/cGrid.h", "#pragma once\nclass cGrid {\n};\nstruct FftwApi {\n    int n;\n};\n",
                "defines FftwApi outside a namespace"),
            "free function outside its folder's namespace": (
                "toolframe/frmBatchTool.h", "#pragma once\ninline int NewConverterJob() {\n    return 0;\n}\n",
                "defines NewConverterJob outside a namespace"),
            "unnamed namespace in a header": (
                "files/ReadFully.h", "#pragma once\nnamespace {\nint x() {\n    return 0;\n}\n}\n",
                "an unnamed namespace in a header"),
            "file helpers include a tag class": ("files/ReadFully.h", '#include "id3/TagFile.h"\n',
                                                 "must not include"),
            "tag classes include an engine": ("id3/TagFile.cpp", '#include "components/cAudioConverter.h"\n',
                                              "must not include"),
            "a component includes a reader": ("components/cPlayer.cpp", '#include "readers/DirectDecoder.h"\n',
                                              "readers/ runs inside the worker processes only"),
            "the program's side of the workers includes a reader": ("workerhost/MediaWorkers.cpp",
                                                                    '#include "readers/Mp3Frames.h"\n',
                                                                    "readers/ runs inside the worker processes only"),
            "the program's start includes a reader": ("app/StartApplication.cpp",
                                                      '#include "readers/FFmpegInput.h"\n',
                                                      "readers/ runs inside the worker processes only"),
            "the worker program includes a tool component": ("workerprogram/MediaService.cpp",
                                                             '#include "components/cAudioConverter.h"\n',
                                                             "the worker program includes no tool component"),
            "the worker program includes core": ("workerprogram/main.cpp", '#include "core/Registry.h"\n',
                                                 "must not include"),
            "the worker program includes the program's side": ("workerprogram/main.cpp",
                                                               '#include "workerhost/WorkerProcess.h"\n',
                                                               "what both sides share is in wire/"),
            "a reader includes the program's side": ("readers/MediaHeaders.cpp",
                                                     '#include "workerhost/SourceFile.h"\n',
                                                     "what both sides share is in wire/"),
            "the wire includes the program's side": ("wire/WorkerMessages.cpp",
                                                      '#include "workerhost/WorkerProcess.h"\n',
                                                      "must not include"),
            "the wire includes the libraries": ("wire/WorkerWire.cpp", '#include "libraries/FFmpegHandles.h"\n',
                                                "must not include"),
            "the program's side of the workers includes a tool component": (
                "workerhost/SourceFile.cpp", '#include "components/cAudioConverter.h"\n', "must not include"),
            "a reader includes the audio pipeline": ("readers/DirectDecoder.cpp", '#include "audio/WavFile.h"\n',
                                                     "must not include"),
            "the pipeline includes a disc": ("audio/Transcoder.h", '#include "discs/DriveRegistry.h"\n',
                                             "must not include"),
            "threads include the program's side of the workers": ("threads/JobThread.h",
                                                                  '#include "workerhost/WorkerProcess.h"\n',
                                                                  "must not include"),
            "key compared in RunTool": (
                "mainwindow/frmMainCommands.cpp",
                RUNTOOL_CLEAN.replace('if (!tool) return;',
                                      'if (!tool) return;\n    if (key == QLatin1String("x")) return;'),
                "tests the tool's key"),
            "tool named in RunTool": (
                "mainwindow/frmMainCommands.cpp",
                RUNTOOL_CLEAN.replace('if (!tool) return;',
                                      'if (!tool) return;\n    if (tool->key == "Audio Joiner") return;'),
                "names \"Audio Joiner\""),
        }
        for name, (path, text, message) in cases.items():
            with self.subTest(name):
                files = dict(BASE)
                files[path] = text
                code, out = run(files)
                self.assertEqual(code, 1, out)
                self.assertIn(message, out)
                self.assertIn(path, out)


if __name__ == "__main__":
    unittest.main()
