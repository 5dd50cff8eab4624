#!/usr/bin/env python3
"""The layering check flags an include against the folder order and lets the order's own pass."""
import contextlib
import io
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from app_layers import findings, main  # noqa: E402

# (file, included header): each breaks the layering.
FLAGGED = [
    ("app/audio/recorder.cpp", "app/dictation/dictation_coordinator.h"),
    ("app/common/testing/finished_task.h", "app/dictation/dictation_error.h"),
    ("app/ui/main/main_view_model_test.cpp", "app/shell/app_dependencies.h"),
    ("app/raw_value.h", "app/common/dictation_error.h"),
    ("app/audio/recorder.cpp", "app/unknown/thing.h"),
    ("engine/asr/decoder.cpp", "app/transcription/transcription_result.h"),
    ("whisper/core/model.h", "<QString>"),
    ("textnorm/grammar.cpp", "<QCoro/QCoroTask>"),
    ("platform/audio/pulse/pulse_stream.cpp", "app/audio/audio_recorder.h"),
    ("platform/ml/model.cpp", "engine/foundation/tensor.h"),
]

# (file, included header): each keeps to the layering.
ACCEPTED = [
    ("app/dictation/dictation_coordinator.cpp", "app/recording/recording_controller.h"),
    ("app/dictation/dictation_coordinator.cpp", "app/dictation/work_ledger.h"),
    ("app/shell/app_dependencies.cpp", "app/ui/main/main_view_model.h"),
    ("app/main.cpp", "app/shell/sayl_macos_app.h"),
    ("app/audio/sound_theme.cpp", "app/raw_value.h"),
    ("app/transcription/model_manager.cpp", "<QString>"),
    ("engine/asr/decoder.cpp", "platform/ml/model.h"),
    ("platform/async/sleep.h", "<QTimer>"),
]


def include_line(header):
    return f"#include {header}" if header.startswith("<") else f'#include "{header}"'


class AppLayersTest(unittest.TestCase):
    def test_flags_an_include_against_the_order(self):
        for path, header in FLAGGED:
            with self.subTest(path=path, header=header):
                self.assertEqual(len(findings(path, include_line(header))), 1)

    def test_accepts_includes_that_keep_to_the_order(self):
        for path, header in ACCEPTED:
            with self.subTest(path=path, header=header):
                self.assertEqual(findings(path, include_line(header)), [])

    def test_names_the_file_and_line_of_a_backwards_include_in_a_tree(self):
        with tempfile.TemporaryDirectory() as root:
            tree = {
                "app/text/paste_service.cpp": '#include "app/settings/settings_manager.h"\n',
                "app/settings/settings_manager.cpp": (
                    '#include "app/settings/settings_manager.h"\n'
                    "\n"
                    '#include "app/text/paste_service.h"\n'),
            }
            for path, text in tree.items():
                os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
                with open(os.path.join(root, path), "w", encoding="utf-8") as source:
                    source.write(text)
            output = io.StringIO()
            with contextlib.redirect_stdout(output):
                status = main(root)
        self.assertEqual(status, 1)
        self.assertEqual(
            output.getvalue(),
            "app/settings/settings_manager.cpp:3: includes app/text/paste_service.h, "
            "from a folder above its own\n")


if __name__ == "__main__":
    unittest.main()
