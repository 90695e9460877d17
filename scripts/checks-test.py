#!/usr/bin/env python3
"""Tests of the source checks that the test command runs: the layer check
(scripts/layer-check.py) on a copy of the sources with an include added
that goes up, and the unity batch check (scripts/unity-clashes.py) on a
made-up build folder whose batch members clash; and of the conversion of
file-local helpers into namespaces of their files
(scripts/file-namespaces.py) on a made-up checkout, the host's g++ judging
that the result compiles alone and keeps a later batch member from the
file's helpers.

    scripts/checks-test.py [unittest options]"""
import os
import runpy
import shutil
import subprocess
import sys
import tempfile
import unittest

SCRIPTS = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(SCRIPTS)


def run(*command):
    done = subprocess.run([sys.executable] + list(command), capture_output=True, text=True)
    return done.returncode, done.stdout + done.stderr


class LayerCheck(unittest.TestCase):
    """The check passes on the sources as they are and fails on each kind of
    include that goes up."""

    @classmethod
    def setUpClass(cls):
        cls.pristine = tempfile.mkdtemp(prefix='layer-check-')
        keep = shutil.ignore_patterns('*.rc', '*.bmp', '*.ico', '*.tsv', '*.png', '*.jpg')
        for top in ('OvkBasicLibs', 'framework', 'host'):
            shutil.copytree(os.path.join(ROOT, top), os.path.join(cls.pristine, top), ignore=keep)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.pristine)

    def setUp(self):
        self.root = tempfile.mkdtemp(prefix='layer-case-')
        for top in ('OvkBasicLibs', 'framework', 'host'):
            shutil.copytree(os.path.join(self.pristine, top), os.path.join(self.root, top))

    def tearDown(self):
        shutil.rmtree(self.root)

    def append(self, path, text):
        with open(os.path.join(self.root, path), 'a') as f:
            f.write(text)

    def check(self):
        return run(os.path.join(SCRIPTS, 'layer-check.py'), '--root', self.root)

    def test_the_sources_pass(self):
        code, out = self.check()
        self.assertEqual(code, 0, out)

    def test_a_source_including_a_higher_layer_fails(self):
        # The foundation reaching the browser's thumbnail worker.
        self.append('OvkBasicLibs/foundation/OvkZObjRef.cpp', '#include "OvkNThumbThread.h"\n')
        code, out = self.check()
        self.assertEqual(code, 1, out)
        self.assertIn('foundation/OvkZObjRef.cpp: includes OvkNThumbThread.h', out)

    def test_a_public_header_including_a_higher_layer_fails(self):
        # A foundation header that needs an image buffer (buffer, layer 2).
        self.append('OvkBasicLibs/inc/OvkZObject.h', '#include "OvkZTccb.h"\n')
        code, out = self.check()
        self.assertEqual(code, 1, out)
        self.assertIn('inc/OvkZObject.h: includes OvkZTccb.h', out)

    def test_the_library_including_the_framework_fails(self):
        self.append('OvkBasicLibs/model/OvkZLayer.cpp', '#include "CBCT_Calc.h"\n')
        code, out = self.check()
        self.assertEqual(code, 1, out)
        self.assertIn('model/OvkZLayer.cpp: includes CBCT_Calc.h', out)

    def test_a_listed_exception_passes_and_fails_once_gone(self):
        self.append('OvkBasicLibs/foundation/OvkZObjRef.cpp', '#include "OvkZTccb.h"\n')
        readme = os.path.join(self.root, 'OvkBasicLibs', 'README.md')
        text = open(readme).read()
        heading = '| File | Includes | Why |\n|---|---|---|\n'
        self.assertIn(heading, text)
        row = '| `foundation/OvkZObjRef.cpp` | `OvkZTccb.h` | a test of the check |\n'
        open(readme, 'w').write(text.replace(heading, heading + row))
        code, out = self.check()
        self.assertEqual(code, 0, out)
        source = os.path.join(self.root, 'OvkBasicLibs/foundation/OvkZObjRef.cpp')
        open(source, 'w').write(open(source).read().replace('#include "OvkZTccb.h"\n', ''))
        code, out = self.check()
        self.assertEqual(code, 1, out)
        self.assertIn('the exception for OvkZTccb.h is listed but no longer taken', out)

    def test_a_folder_without_a_line_fails(self):
        os.makedirs(os.path.join(self.root, 'OvkBasicLibs/model/extra'))
        self.append('OvkBasicLibs/model/extra/OvkZExtra.cpp', '#include "OvkZObject.h"\n')
        code, out = self.check()
        self.assertEqual(code, 1, out)
        self.assertIn('model/extra/ has no line', out)

    def test_the_table_prints_without_checking(self):
        self.append('OvkBasicLibs/foundation/OvkZObjRef.cpp', '#include "OvkNThumbThread.h"\n')
        code, out = run(os.path.join(SCRIPTS, 'layer-check.py'), '--root', self.root, '--table')
        self.assertEqual(code, 0, out)
        self.assertRegex(out, r'foundation +-> browser +1 \^')


class UnityClashes(unittest.TestCase):
    """Two members of a made-up batch: a clash fails, distinct names pass."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix='unity-clashes-')
        os.makedirs(os.path.join(self.folder, 'build', 'unity'))
        os.makedirs(os.path.join(self.folder, 'src'))

    def tearDown(self):
        shutil.rmtree(self.folder)

    def batch(self, name, members, compiled=True):
        for member, text in members.items():
            with open(os.path.join(self.folder, 'src', member), 'w') as f:
                f.write(text)
        with open(os.path.join(self.folder, 'build', 'unity', name), 'w') as f:
            f.writelines(f'#include "../../src/{m}"\n' for m in members)
        with open(os.path.join(self.folder, 'build', 'build.ninja'), 'a') as f:
            if compiled:
                f.write(f'build CMakeFiles/x.dir/unity/{name}.obj: CXX_COMPILER unity/{name}\n')

    def check(self):
        return run(os.path.join(SCRIPTS, 'unity-clashes.py'), os.path.join(self.folder, 'build'))

    def test_distinct_helpers_pass(self):
        self.batch('lib_x_0.cpp', {'a.cpp': 'namespace {\nint Scale(int v) { return v; }\n}\n',
                                   'b.cpp': 'namespace {\nint Shift(int v) { return v; }\n}\n'})
        code, out = self.check()
        self.assertEqual(code, 0, out)

    def test_a_helper_defined_in_two_members_fails(self):
        # Overloads: the later file's call of Scale(1) would take the first.
        self.batch('lib_x_0.cpp', {'a.cpp': 'namespace {\nint Scale(int v) { return v; }\n}\n',
                                   'b.cpp': 'static double Scale(double v) { return v * 2; }\n'})
        code, out = self.check()
        self.assertEqual(code, 1, out)
        self.assertRegex(out, r'lib_x_0\.cpp: Scale is defined in .*src/a\.cpp:2, .*src/b\.cpp:1')

    def test_the_test_programs_batches_are_read(self):
        self.batch('test_x_0.cpp', {'a_test.cpp': 'namespace {\nstruct Rows { int n; };\n}\n',
                                    'b_test.cpp': 'namespace {\nstruct Rows { int m; };\n}\n'})
        code, out = self.check()
        self.assertEqual(code, 1, out)
        self.assertIn('test_x_0.cpp: Rows is defined in', out)

    def test_a_macro_named_by_a_later_member_fails_unless_undefined(self):
        self.batch('lib_x_0.cpp', {'a.cpp': '#define WIDTH 4\nint Area() { return WIDTH * 2; }\n',
                                   'b.cpp': 'int Width() { int WIDTH = 3; return WIDTH; }\n'})
        code, out = self.check()
        self.assertEqual(code, 1, out)
        self.assertIn('macro WIDTH of', out)
        with open(os.path.join(self.folder, 'src', 'a.cpp'), 'a') as f:
            f.write('#undef WIDTH\n')
        code, out = self.check()
        self.assertEqual(code, 0, out)

    def test_a_batch_the_build_no_longer_compiles_is_left_out(self):
        self.batch('lib_x_0.cpp', {'a.cpp': 'int Scale(int v) { return v; }\n',
                                   'b.cpp': 'int Scale(double v) { return 1; }\n'}, compiled=False)
        code, out = self.check()
        self.assertEqual(code, 0, out)


class FileNamespaces(unittest.TestCase):
    """A made-up checkout's file converted: its helpers, and the names a
    using-directive among them brings, reach no later member of a batch; the
    file's code still names them; a second run changes nothing."""

    HEADER = 'namespace kern {\ninline int Pass(int v) { return v + 1; }\n}  // namespace kern\n'

    def setUp(self):
        self.root = tempfile.mkdtemp(prefix='file-namespaces-')
        os.makedirs(os.path.join(self.root, 'OvkBasicLibs', 'inc'))
        os.makedirs(os.path.join(self.root, 'OvkBasicLibs', 'area'))
        self.write('OvkBasicLibs/inc/Kernels.h', self.HEADER)

    def tearDown(self):
        shutil.rmtree(self.root)

    def write(self, path, text):
        with open(os.path.join(self.root, path), 'w') as f:
            f.write(text)

    def read(self, path):
        with open(os.path.join(self.root, path)) as f:
            return f.read()

    def convert(self, path):
        code, out = run(os.path.join(SCRIPTS, 'file-namespaces.py'), self.root, path)
        self.assertEqual(code, 0, out)
        return self.read(path)

    def compiles(self, text):
        """g++ -fsyntax-only on text, the checkout's headers on the path."""
        done = subprocess.run(['g++', '-std=c++17', '-fsyntax-only', '-x', 'c++', '-I',
                               os.path.join(self.root, 'OvkBasicLibs', 'inc'), '-'], input=text,
                              capture_output=True, text=True, env=dict(os.environ, LC_ALL='C'))
        return done.returncode == 0, done.stderr

    def check_unchanged_by_a_second_run(self, path):
        before = self.read(path)
        code, out = run(os.path.join(SCRIPTS, 'file-namespaces.py'), self.root, path)
        self.assertEqual(code, 0, out)
        self.assertIn('0 file(s) converted', out)
        self.assertEqual(self.read(path), before)

    @unittest.skipUnless(shutil.which('g++') and shutil.which('ctags'), 'needs g++ and Universal Ctags')
    def test_a_using_directive_moves_into_the_files_namespace(self):
        path = 'OvkBasicLibs/area/Sample.cpp'
        self.write(path, '#include "Kernels.h"\n\nnamespace {\n\nusing namespace kern;\n\n'
                         'int Twice(int v)\n{\n    return Pass(v) * 2;\n}\n\n}  // namespace\n\n'
                         'int Outer(int v)\n{\n    return Pass(v) + Twice(v);\n}\n')
        later = 'int Later()\n{\n    return Pass(1);\n}\n'
        ok, _ = self.compiles(self.read(path) + later)
        self.assertTrue(ok, 'before the conversion the later member reaches the directive')
        text = self.convert(path)
        self.assertIn('namespace {\nnamespace sample {\n\nusing namespace kern;\n', text)
        self.assertIn('int Outer(int v)\n{\n    using namespace sample;\n', text)
        ok, errors = self.compiles(text)
        self.assertTrue(ok, errors)
        ok, errors = self.compiles(text + later)
        self.assertFalse(ok, 'the later member still reaches kern::Pass')
        self.assertIn("'Pass' was not declared", errors)
        self.check_unchanged_by_a_second_run(path)

    @unittest.skipUnless(shutil.which('g++') and shutil.which('ctags'), 'needs g++ and Universal Ctags')
    def test_a_new_block_joins_the_converted_one_and_global_names_are_qualified(self):
        path = 'OvkBasicLibs/area/Sample.cpp'
        self.write('OvkBasicLibs/inc/Dialog.h', 'struct Dialog {\n    static int Text(int e);\n};\n')
        self.write(path, '#include "Dialog.h"\n\nnamespace {\nnamespace area_sample {\n\nint Half(int v)\n{\n    return v / 2;\n}\n\n'
                         '}  // namespace area_sample\n}  // namespace\n\n'
                         'int Quarter(int v)\n{\n    using namespace area_sample;\n    return Half(Half(v));\n}\n\n'
                         'namespace {\n\nint Text(int e)\n{\n    return e + 1;\n}\n\n}  // namespace\n\n'
                         'int Dialog::Text(int e)\n{\n    return ::Text(e);\n}\n')
        text = self.convert(path)
        self.assertIn('namespace {\nnamespace area_sample {\n\nint Text', text)
        self.assertIn('    return area_sample::Text(e);\n', text)
        self.assertEqual(text.count('using namespace area_sample;'), 1)
        ok, errors = self.compiles(text)
        self.assertTrue(ok, errors)
        self.check_unchanged_by_a_second_run(path)

    @unittest.skipUnless(shutil.which('g++') and shutil.which('ctags'), 'needs g++ and Universal Ctags')
    def test_a_variable_ctags_misses_is_named_through_the_namespace(self):
        # ctags gives no tag for a variable whose type's template argument
        # is a function pointer type.
        path = 'OvkBasicLibs/area/Sample.cpp'
        self.write(path, '#include <atomic>\n\nnamespace {\n\nstd::atomic<bool (*)()> g_gate{nullptr};\n\n'
                         '}  // namespace\n\nvoid SetGate(bool (*gate)())\n{\n    g_gate.store(gate);\n}\n')
        text = self.convert(path)
        self.assertIn('void SetGate(bool (*gate)())\n{\n    using namespace sample;\n', text)
        ok, errors = self.compiles(text)
        self.assertTrue(ok, errors)

    @unittest.skipUnless(shutil.which('g++') and shutil.which('ctags'), 'needs g++ and Universal Ctags')
    def test_a_variable_after_a_message_map_is_named_through_the_namespace(self):
        # ctags tags no variable of a block after a message map's lines,
        # which end with no ";".
        path = 'OvkBasicLibs/area/Sample.cpp'
        macros = '#define BEGIN_MESSAGE_MAP(a, b)\n#define ON_COMMAND(i, f)\n#define END_MESSAGE_MAP()\n'
        self.write(path, 'namespace {\n\nstruct Frame {\n    void OnSeven() { }\n};\n\n'
                         'BEGIN_MESSAGE_MAP(Frame, Base)\n    ON_COMMAND(7, &Frame::OnSeven)\nEND_MESSAGE_MAP()\n\n'
                         'const int kButtons[] = {1, 2};\n\n}  // namespace\n\n'
                         'int First()\n{\n    return kButtons[0];\n}\n')
        text = self.convert(path)
        self.assertIn('int First()\n{\n    using namespace sample;\n', text)
        ok, errors = self.compiles(macros + text)
        self.assertTrue(ok, errors)
        self.check_unchanged_by_a_second_run(path)

    @unittest.skipUnless(shutil.which('g++') and shutil.which('ctags'), 'needs g++ and Universal Ctags')
    def test_a_fixture_named_by_test_f_is_brought_back_by_a_using_declaration(self):
        # TEST_F pastes its fixture into the names it makes: it cannot take
        # sample::Journey, so the anonymous namespace declares the name.
        path = 'OvkBasicLibs/area/Sample.cpp'
        gtest = ('#define TEST_F(f, n) struct f##_##n : f { void Body(); }; '
                 'void f##_##n::Body()\n#define TEST(s, n) void s##_##n()\n')
        self.write(path, 'namespace {\n\nstruct Journey {\n    int Start() { return 1; }\n};\n\n'
                         '}  // namespace\n\nTEST_F(Journey, Starts)\n{\n    Start();\n}\n\n'
                         'TEST(Other, Runs)\n{\n}\n')
        text = self.convert(path)
        self.assertIn('}  // namespace sample\nusing sample::Journey;\n}  // namespace\n', text)
        self.assertIn('TEST_F(Journey, Starts)\n', text)
        self.assertNotIn('sample::TEST', text)
        ok, errors = self.compiles(gtest + text)
        self.assertTrue(ok, errors)
        self.check_unchanged_by_a_second_run(path)

    @unittest.skipUnless(shutil.which('g++') and shutil.which('ctags'), 'needs g++ and Universal Ctags')
    def test_a_function_calling_a_macro_of_the_block_that_names_helpers_takes_the_directive(self):
        path = 'OvkBasicLibs/area/Sample.cpp'
        self.write(path, 'namespace {\n\nint Limit()\n{\n    return 3;\n}\n\n'
                         '#define RETURN_ABOVE_LIMIT(v) \\\n    if ((v) > Limit())    \\\n        return 0\n\n'
                         '}  // namespace\n\nint Clamp(int v)\n{\n    RETURN_ABOVE_LIMIT(v);\n    return v;\n}\n')
        text = self.convert(path)
        self.assertIn('int Clamp(int v)\n{\n    using namespace sample;\n    RETURN_ABOVE_LIMIT(v);\n', text)
        ok, errors = self.compiles(text)
        self.assertTrue(ok, errors)
        self.check_unchanged_by_a_second_run(path)

    @unittest.skipUnless(shutil.which('ctags'), 'needs Universal Ctags')
    def test_a_block_converted_with_its_using_lines_before_the_files_namespace_is_left_alone(self):
        path = 'OvkBasicLibs/area/OvkRawSource.cpp'
        self.write(path, '#include "Kernels.h"\n\nnamespace {\n\nusing namespace kern;\nusing kern::Pass;\n'
                         'namespace ovkr_aw_source {\n\nstruct Journey {\n};\n\n}  // namespace ovkr_aw_source\n'
                         'using ovkr_aw_source::Journey;\n}  // namespace\n\nint Outer()\n{\n    return Pass(1);\n}\n')
        self.check_unchanged_by_a_second_run(path)

    @unittest.skipUnless(shutil.which('g++') and shutil.which('ctags'), 'needs g++ and Universal Ctags')
    def test_a_block_closing_on_a_line_of_code_and_an_empty_block(self):
        path = 'OvkBasicLibs/area/Sample.cpp'
        self.write(path, 'namespace {\nint One() { return 1; } }\n\nnamespace {\n}  // namespace\n\n'
                         'int Two()\n{\n    return One() + 1;\n}\n')
        text = self.convert(path)
        self.assertIn('int One() { return 1; } \n}  // namespace sample\n}\n', text)
        self.assertIn('\nnamespace {\n}  // namespace\n', text)
        self.assertIn('    return sample::One() + 1;\n', text)
        ok, errors = self.compiles(text)
        self.assertTrue(ok, errors)
        self.check_unchanged_by_a_second_run(path)

    def test_the_namespace_names_made_of_file_names(self):
        snake = runpy.run_path(os.path.join(SCRIPTS, 'file-namespaces.py'))['snake']
        for stem, name in (('OvkRawSource', 'ovk_raw_source'), ('OvkCpuFeatures_test', 'ovk_cpu_features_test'),
                           ('OvkRawSourceNef_test', 'ovk_raw_source_nef_test'), ('OvkFZoomTccb', 'ovkf_zoom_tccb'),
                           ('OvkBGJpgReader', 'ovkbg_jpg_reader'), ('OvkXTccbHost_test', 'ovkx_tccb_host_test'),
                           ('CDlgAppMail', 'cdlg_app_mail'), ('CBCT_CalcRawTag_test', 'cbct_calc_raw_tag_test'),
                           ('Property_test', 'property_test')):
            with self.subTest(stem=stem):
                self.assertEqual(snake(stem), name)


if __name__ == '__main__':
    unittest.main()
