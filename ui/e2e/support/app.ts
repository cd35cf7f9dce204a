import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'vite';
import {
  PUBLISHABLE_KEY,
  clientFor,
  runServiceCommand,
  startService,
  type RunningService,
} from '../../../service/tests/support/service';
import { serveFolder } from './servers';

// The application as browser tests meet it: a fresh local service with its own data, and the screens
// built for that service's address (the address is a build setting) and served on their own origin.

export interface App {
  screensUrl: string;
  service: RunningService;
  stop(): Promise<void>;
}

const repo = fileURLToPath(new URL('../../../', import.meta.url));

export interface AppOptions {
  /** Start the service with the demo account and its sample data (`service.demo` then holds it). */
  seedDemo?: boolean;
  /** More options for the service (a model provider, for example). */
  serviceArgs?: string[];
  /**
   * Market and game data from the generated sample data (the default). Set it to false and point the
   * sources at fakes with `--source NAME=URL` in `serviceArgs`.
   */
  sampleData?: boolean;
}

export async function startApp(options: AppOptions = {}): Promise<App> {
  // The service must know where the consent page lives before the screens know where the service is,
  // so the screens' server starts first, on an empty folder it serves from once the screens are built.
  const outDir = mkdtempSync(join(tmpdir(), 'neugeut-e2e-screens-'));
  const screens = await serveFolder(outDir, () => rmSync(outDir, { recursive: true, force: true }));
  const screensUrl = `http://127.0.0.1:${screens.port}`;
  let service: RunningService | undefined;
  try {
    service = await startService({
      siteUrl: screensUrl,
      seedDemo: options.seedDemo ?? false,
      sampleData: options.sampleData ?? true,
      ...(options.serviceArgs ? { args: options.serviceArgs } : {}),
    });
    process.env.VITE_SUPABASE_URL = service.url;
    process.env.VITE_SUPABASE_PUBLISHABLE_KEY = PUBLISHABLE_KEY;
    await build({ configFile: join(repo, 'vite.config.ts'), logLevel: 'warn', build: { outDir } });
    const running = service;
    return {
      screensUrl,
      service: running,
      async stop() {
        await screens.close();
        await running.stop();
      },
    };
  } catch (error) {
    await service?.stop();
    await screens.close();
    throw error;
  } finally {
    delete process.env.VITE_SUPABASE_URL;
    delete process.env.VITE_SUPABASE_PUBLISHABLE_KEY;
  }
}

export interface Account {
  email: string;
  password: string;
  userId: string;
}

let accounts = 0;

// A new account on the service, signed up through the hosted-service client as the screens would.
export async function signUpAccount(app: App): Promise<Account> {
  const client = clientFor(app.service);
  const email = `e2e-${process.pid}-${Date.now()}-${++accounts}@example.com`;
  const password = 'secret123';
  const { data, error } = await client.auth.signUp({ email, password });
  if (error || !data.user) throw new Error(`sign-up failed: ${error?.message}`);
  return { email, password, userId: data.user.id };
}

// What the phone app does at the end of onboarding.
export async function markOnboarded(app: App, email: string): Promise<void> {
  await runServiceCommand(app.service, ['--mark-onboarded', email]);
}

// A signed-in client of the service for setting up data as the account itself.
export async function clientAs(app: App, account: Account) {
  const client = clientFor(app.service);
  const { data, error } = await client.auth.signInWithPassword({ email: account.email, password: account.password });
  if (error || !data.session) throw new Error(`sign-in failed: ${error?.message}`);
  return { client, session: data.session };
}

// The local-storage entry under which the screens' service client keeps its session.
export function sessionStorageKey(app: App): string {
  return `sb-${new URL(app.service.url).hostname.split('.')[0]}-auth-token`;
}
