// The test PostgreSQL (service/tests/support/postgres.sh): the one the test command started, named by
// NEUGEUT_TEST_POSTGRES, or one started for this run of the tests by the global set-up below. Each
// service under test gets a database of its own, cloned from the migrated template.

import { execFile } from 'node:child_process';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

const run = promisify(execFile);
// Resolved only when a server is started: screen tests that start a service import this module too, and
// under a browser-like environment their module address is not a file.
const script = (): string => fileURLToPath(new URL('./postgres.sh', import.meta.url));

/** Whether the tests of this run speak to the service on PostgreSQL instead of SQLite. */
export function onPostgres(): boolean {
  return process.env.NEUGEUT_TEST_ENGINE === 'postgres';
}

function serverDir(): string {
  const dir = process.env.NEUGEUT_TEST_POSTGRES;
  if (!dir) throw new Error('no test PostgreSQL: NEUGEUT_TEST_POSTGRES is not set (service/tests/support/postgres.sh)');
  return dir;
}

async function psql(database: string, sql: string): Promise<string> {
  const { stdout } = await run('psql', ['-X', '-q', '-tA', '-v', 'ON_ERROR_STOP=1', '-h', serverDir(), '-U', 'postgres', '-d', database, '-c', sql]);
  return stdout.trim();
}

let counter = 0;
/** A new database cloned from the migrated template. */
export async function createDatabase(): Promise<string> {
  const name = `service_${process.pid}_${Date.now()}_${++counter}`;
  await psql('postgres', `CREATE DATABASE ${name} TEMPLATE neugeut_template`);
  return name;
}

export async function dropDatabase(name: string): Promise<void> {
  await psql('postgres', `DROP DATABASE IF EXISTS ${name} WITH (FORCE)`);
}

/** The address the service connects with: the Unix socket, as the service's own role unless another is named. */
export function databaseUrl(name: string, user = 'neugeut_app'): string {
  return `postgresql:///${name}?host=${encodeURIComponent(serverDir())}&user=${user}`;
}

/** Runs SQL on a test database as the cluster's superuser and answers its output (rows as lines, columns split by |). */
export function sqlAsOwner(database: string, sql: string): Promise<string> {
  return psql(database, sql);
}

/** Starts a server for this run when the test command has not; answers how to stop it again. */
export async function startServerForRun(serviceBinary: string): Promise<() => Promise<void>> {
  if (process.env.NEUGEUT_TEST_POSTGRES) return async () => {};
  const dir = mkdtempSync(join(tmpdir(), 'neugeut-pg-'));
  await run(script(), ['start', dir, serviceBinary], { maxBuffer: 16 * 1024 * 1024 });
  process.env.NEUGEUT_TEST_POSTGRES = dir;
  return async () => {
    await run(script(), ['stop', dir]);
  };
}
