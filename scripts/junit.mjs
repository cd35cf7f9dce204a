#!/usr/bin/env node
// Writes one-case JUnit files for build steps, and adds up every JUnit file of a test run into the
// summary line the test command ends with.
import { readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

const [command, ...args] = process.argv.slice(2);

const escapeXml = (text) =>
  text.replace(/[<>&"]/g, (c) => ({ '<': '&lt;', '>': '&gt;', '&': '&amp;', '"': '&quot;' })[c]);

if (command === 'case') {
  const [file, name, outcome, seconds, logFile] = args;
  const failure =
    outcome === 'pass' ? '' : `<failure message="${escapeXml(name)} failed">${escapeXml(logFile ? readFileSync(logFile, 'utf8').slice(-20000) : '')}</failure>`;
  writeFileSync(
    file,
    `<?xml version="1.0" encoding="UTF-8"?>\n<testsuite name="${escapeXml(name)}" tests="1" failures="${failure ? 1 : 0}">` +
      `<testcase name="${escapeXml(name)}" time="${seconds}">${failure}</testcase></testsuite>\n`,
  );
} else if (command === 'summary') {
  const [dir] = args;
  let passed = 0;
  let failed = 0;
  const failures = [];
  for (const file of readdirSync(dir).filter((f) => f.endsWith('.xml')).sort()) {
    const xml = readFileSync(join(dir, file), 'utf8');
    // Each <testcase> is one case; it failed when its body holds <failure> or <error>, and a skipped
    // case counts as neither.
    for (const match of xml.matchAll(/<testcase\b([^>]*?)(\/>|>([\s\S]*?)<\/testcase>)/g)) {
      const body = match[3] ?? '';
      if (/<skipped\b/.test(body)) continue;
      if (/<(failure|error)\b/.test(body)) {
        failed += 1;
        const name = /\bname="([^"]*)"/.exec(match[1])?.[1] ?? '?';
        failures.push(`${file}: ${name}`);
      } else {
        passed += 1;
      }
    }
  }
  for (const line of failures) console.log(`FAILED ${line}`);
  console.log(`${passed} passed, ${failed} failed`);
  process.exit(failed > 0 || passed === 0 ? 1 : 0);
} else {
  console.error('usage: junit.mjs case FILE NAME pass|fail SECONDS [LOG] | summary DIR');
  process.exit(2);
}
