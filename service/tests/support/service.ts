// Starts a fresh local service for a test: a free port, a new temporary data directory, the ready line
// awaited, and everything removed again on stop. Browser tests reuse it too.

import { type ChildProcess, execFile, type SpawnOptions, spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { createClient, type SupabaseClient } from '@supabase/supabase-js';
import { createDatabase, databaseUrl, dropDatabase, onPostgres } from './postgres';

export const PUBLISHABLE_KEY = 'sb_publishable_neugeut_local';

export interface DemoAccount {
  email: string;
  password: string;
}

export interface RunningService {
  url: string;
  port: number;
  dataDir: string;
  /** On PostgreSQL: the service's database (null on SQLite). */
  database: string | null;
  demo: DemoAccount | null;
  process: ChildProcess;
  /** What the service has written to its error output so far. */
  errorOutput(): string;
  /** Ends the service (SIGTERM) and removes its data directory unless it was given by the caller. */
  stop(): Promise<void>;
  /** Ends the service at once with SIGKILL, keeping the data directory. */
  kill(): Promise<void>;
}

export interface StartOptions {
  seedDemo?: boolean;
  demoPassword?: string;
  /** Reuse a data directory (it is then kept on stop). */
  dataDir?: string;
  siteUrl?: string;
  /**
   * Market and game data from the generated sample data (the default: tests never reach the real
   * services). Set it to false and point the sources at fakes with `--source NAME=URL` in `args`.
   */
  sampleData?: boolean;
  args?: string[];
  /** Environment variables added to the test's own. */
  env?: Record<string, string>;
  /** Starts the service with at most this many open files (its soft and hard limit). */
  fileLimit?: number;
  /** On PostgreSQL: this database instead of a fresh one (it is then kept on stop). */
  database?: string;
}

export function serviceBinary(): string {
  if (process.env.NEUGEUT_SERVICE_BIN) return process.env.NEUGEUT_SERVICE_BIN;
  return join(process.env.NEUGEUT_BUILD_DIR ?? defaultBuildDir(), 'service', 'neugeut-service');
}

// Beside this file in a checkout; a test run in a browser-like environment (the screens' tests) sees a
// module address that is not a file, and then the build folder is the one under the working directory.
function defaultBuildDir(): string {
  const here = new URL('../../../build', import.meta.url);
  return here.protocol === 'file:' ? fileURLToPath(here) : join(process.cwd(), 'build');
}

export function freshDataDir(): string {
  return mkdtempSync(join(tmpdir(), 'neugeut-service-'));
}

// On PostgreSQL: the database of each data directory a test gave, kept for its restarts until the test
// server goes away with the run.
const databasesOfDirs = new Map<string, string>();

export async function startService(options: StartOptions = {}): Promise<RunningService> {
  const ownDir = options.dataDir === undefined;
  const dataDir = options.dataDir ?? freshDataDir();
  // On PostgreSQL the data directory still holds the token secret; the data is in a database of its own,
  // which a data directory given again (a restart) finds again.
  let database: string | null = null;
  let ownDatabase = false;
  if (onPostgres()) {
    database = options.database ?? (ownDir ? null : (databasesOfDirs.get(dataDir) ?? null));
    if (database === null) {
      database = await createDatabase();
      if (ownDir) ownDatabase = true;
      else databasesOfDirs.set(dataDir, database);
    }
  }
  const args = ['--port', '0', '--data-dir', dataDir, ...(options.args ?? [])];
  if (database) args.push('--database-url', databaseUrl(database));
  if (options.seedDemo) args.push('--seed-demo');
  if (options.demoPassword) args.push('--demo-password', options.demoPassword);
  if (options.siteUrl) args.push('--site-url', options.siteUrl);
  if (options.sampleData ?? true) args.push('--sample-data');
  const spawnOptions: SpawnOptions = {
    stdio: ['ignore', 'pipe', 'pipe'],
    env: options.env ? { ...process.env, ...options.env } : process.env,
  };
  // prlimit sets the limit and then becomes the service, so the child's pid is the service's own.
  const child =
    options.fileLimit === undefined
      ? spawn(serviceBinary(), args, spawnOptions)
      : spawn('prlimit', [`--nofile=${options.fileLimit}:${options.fileLimit}`, '--', serviceBinary(), ...args], spawnOptions);
  let errors = '';
  child.stderr?.on('data', (chunk: Buffer) => {
    errors += chunk.toString();
  });

  const ready = await new Promise<{ port: number; demo: DemoAccount | null }>((resolveReady, reject) => {
    let demo: DemoAccount | null = null;
    const timer = setTimeout(() => reject(new Error(`service did not start in time: ${errors}`)), 30_000);
    const lines = createInterface({ input: child.stdout! });
    lines.on('line', (line) => {
      const account = /^demo-account email=(\S+) password=(\S+)$/.exec(line);
      if (account) demo = { email: account[1]!, password: account[2]! };
      const listening = /^listening on http:\/\/[^:]+:(\d+)$/.exec(line);
      if (listening) {
        clearTimeout(timer);
        resolveReady({ port: Number(listening[1]), demo });
      }
    });
    child.once('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`service exited with ${code}: ${errors}`));
    });
  }).catch(async (error: unknown) => {
    if (ownDatabase && database) await dropDatabase(database);
    throw error;
  });

  const exited = new Promise<void>((done) => {
    if (child.exitCode !== null || child.signalCode !== null) done();
    else child.once('exit', () => done());
  });
  return {
    url: `http://127.0.0.1:${ready.port}`,
    port: ready.port,
    dataDir,
    database,
    demo: ready.demo,
    process: child,
    errorOutput: () => errors,
    async stop() {
      child.kill('SIGTERM');
      await exited;
      if (ownDir) rmSync(dataDir, { recursive: true, force: true });
      if (ownDatabase && database) await dropDatabase(database);
    },
    async kill() {
      child.kill('SIGKILL');
      await exited;
    },
  };
}

/** The service's memory from /proc, in KiB: resident now, the peak resident so far, and the anonymous part. */
export function memoryOf(service: RunningService): { resident: number; peak: number; anonymous: number } {
  const status = readFileSync(`/proc/${service.process.pid}/status`, 'utf8');
  const field = (name: string) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm').exec(status)?.[1] ?? NaN);
  return { resident: field('VmRSS'), peak: field('VmHWM'), anonymous: field('RssAnon') };
}

/** The processor time a process (the service's, for one) has used so far (user and system, all threads), in seconds. */
export function cpuSecondsOf(process: Pick<ChildProcess, 'pid'>): number {
  const stat = readFileSync(`/proc/${process.pid}/stat`, 'utf8');
  // The command name may hold spaces; the fields after it are plain numbers.
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  const ticksPerSecond = 100;
  return (Number(fields[11]) + Number(fields[12])) / ticksPerSecond;
}

/** Runs a one-shot command of the service (for example --mark-onboarded) and answers its output. */
export function runServiceCommand(service: Pick<RunningService, 'dataDir' | 'database'>, args: string[]): Promise<string> {
  const target = ['--data-dir', service.dataDir];
  if (service.database) target.push('--database-url', databaseUrl(service.database));
  return new Promise((done, reject) => {
    execFile(serviceBinary(), [...target, ...args], (error, stdout, stderr) => {
      if (error) reject(new Error(`${error.message}: ${stderr}`));
      else done(stdout);
    });
  });
}

/** A hosted-service client for the service, keeping its session in memory only. */
export function clientFor(service: { url: string }, key = PUBLISHABLE_KEY): SupabaseClient {
  return createClient(service.url, key, {
    auth: { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false },
    // Node 20 has no WebSocket; no realtime channel is ever opened here.
    realtime: { transport: class {} as never },
  });
}

let counter = 0;
/** A new account signed in on its own client. */
export async function signedUpClient(
  service: { url: string },
  password = 'secret123',
): Promise<{ client: SupabaseClient; email: string; userId: string; password: string }> {
  const client = clientFor(service);
  const email = `user${Date.now()}${++counter}${Math.floor(Math.random() * 1e6)}@example.com`;
  const { data, error } = await client.auth.signUp({ email, password });
  if (error || !data.user) throw new Error(`sign-up failed: ${error?.message}`);
  return { client, email, userId: data.user.id, password };
}
