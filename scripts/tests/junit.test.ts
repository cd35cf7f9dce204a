import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterEach, expect, it } from 'vitest';

const script = fileURLToPath(new URL('../junit.mjs', import.meta.url));
const dirs: string[] = [];
afterEach(() => dirs.splice(0).forEach((dir) => rmSync(dir, { recursive: true, force: true })));

function summary(files: Record<string, string>): { out: string; code: number } {
  const dir = mkdtempSync(join(tmpdir(), 'junit-'));
  dirs.push(dir);
  for (const [name, xml] of Object.entries(files)) writeFileSync(join(dir, name), xml);
  try {
    return { out: execFileSync('node', [script, 'summary', dir], { encoding: 'utf8' }), code: 0 };
  } catch (error) {
    const failed = error as { stdout: string; status: number };
    return { out: failed.stdout, code: failed.status };
  }
}

const passing = (n: number) =>
  Array.from({ length: n }, (_, i) => `[ RUN      ] Fine.Case${i}\n[       OK ] Fine.Case${i} (0 ms)`).join('\n');

it("shows a failing test binary's failure block even when it sits amid hundreds of passing lines", () => {
  const out = `${passing(300)}\n[ RUN      ] Windows.Video\nwindows_test.cpp:308: Failure\nValue of: loaded\n  Actual: false\n[  FAILED  ] Windows.Video (5000 ms)\n${passing(300)}`;
  const { out: printed, code } = summary({
    'ctest.xml': `<testsuite><testcase name="host_tests" classname="host_tests" status="fail"><failure message="Failed"/><system-out>${out}</system-out></testcase><testcase name="other" classname="other" status="run"/></testsuite>`,
  });
  expect(code).toBe(1);
  expect(printed).toContain('FAILED ctest.xml: host_tests');
  expect(printed).toContain('windows_test.cpp:308: Failure');
  expect(printed).toContain('Actual: false');
  expect(printed).not.toContain('Fine.Case1 ');
  expect(printed.trimEnd().split('\n').at(-1)).toBe('1 passed, 1 failed');
});

it('shows a script failure with its message, unescaped, and counts skipped cases as neither', () => {
  const { out, code } = summary({
    'vitest.xml': `<testsuite><testcase classname="ui/a.test.ts" name="adds &gt; numbers"><failure message="expected 1 to be 2">AssertionError: expected &lt;1&gt; to be 2</failure></testcase><testcase classname="ui/a.test.ts" name="later"><skipped/></testcase></testsuite>`,
  });
  expect(code).toBe(1);
  expect(out.split('\n').filter((line) => line.startsWith('FAILED '))).toEqual(['FAILED vitest.xml: ui/a.test.ts › adds > numbers']);
  expect(out).toContain('AssertionError: expected <1> to be 2');
  expect(out.trimEnd().split('\n').at(-1)).toBe('0 passed, 1 failed');
});
