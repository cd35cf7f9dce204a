// The service refuses to start as a database role that could get round row-level security: one that
// bypasses it, one that makes roles (and so could make one that does), and one that runs programs or
// writes files on the server.

import { execFile } from 'node:child_process';
import { rmSync } from 'node:fs';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { createDatabase, databaseUrl, dropDatabase, sqlAsOwner } from '../support/postgres';
import { freshDataDir, serviceBinary } from '../support/service';

const suffix = `${process.pid}_${Date.now()}`;
const roles = {
  plain: `role_plain_${suffix}`,
  createrole: `role_createrole_${suffix}`,
  programs: `role_programs_${suffix}`,
  files: `role_files_${suffix}`,
  filesThroughAGroup: `role_group_${suffix}`,
};
const group = `group_files_${suffix}`;
let database: string;
const dataDir = freshDataDir();

beforeAll(async () => {
  database = await createDatabase();
  const made = Object.values(roles).map((role) => `CREATE ROLE ${role} LOGIN; GRANT anon, authenticated, service_role TO ${role};`);
  await sqlAsOwner(
    database,
    [
      ...made,
      `ALTER ROLE ${roles.createrole} CREATEROLE;`,
      `GRANT pg_execute_server_program TO ${roles.programs};`,
      `GRANT pg_write_server_files TO ${roles.files};`,
      `CREATE ROLE ${group} NOLOGIN; GRANT pg_write_server_files TO ${group}; GRANT ${group} TO ${roles.filesThroughAGroup};`,
    ].join(' '),
  );
});

afterAll(async () => {
  if (database) await dropDatabase(database);
  await sqlAsOwner('postgres', [...Object.values(roles), group].map((role) => `DROP ROLE IF EXISTS ${role};`).join(' '));
  rmSync(dataDir, { recursive: true, force: true });
});

/** Starts the service as the role and answers how it ended: refused with its message, or started. */
function startAs(role: string): Promise<{ started: boolean; output: string }> {
  return new Promise((done) => {
    const child = execFile(serviceBinary(), ['--port', '0', '--data-dir', dataDir, '--sample-data', '--database-url', databaseUrl(database, role)], (_, stdout, stderr) =>
      done({ started: /listening on/.test(stdout), output: stderr }),
    );
    child.stdout?.on('data', (chunk: Buffer) => {
      if (chunk.toString().includes('listening on')) child.kill('SIGTERM');
    });
  });
}

describe('the service database role', () => {
  it.each([
    ['a superuser', 'postgres', /bypasses row-level security/],
    ['a role that may make roles', roles.createrole, /CREATEROLE/],
    ['a member of pg_execute_server_program', roles.programs, /pg_execute_server_program/],
    ['a member of pg_write_server_files', roles.files, /pg_write_server_files/],
    ['a member of pg_write_server_files through a group', roles.filesThroughAGroup, /pg_write_server_files/],
  ])('is refused when it is %s', async (_, role, reason) => {
    const ended = await startAs(role);
    expect(ended.started).toBe(false);
    expect(ended.output).toMatch(reason);
  });

  it('is accepted when it owns nothing and has no rights over the server', async () => {
    expect((await startAs(roles.plain)).started).toBe(true);
  });
});
