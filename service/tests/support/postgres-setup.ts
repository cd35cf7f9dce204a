// Global set-up of the tests that run the service on PostgreSQL: a server for the whole run unless the
// test command already started one.

import { startServerForRun } from './postgres';
import { serviceBinary } from './service';

export default async function setup(): Promise<() => Promise<void>> {
  return startServerForRun(serviceBinary());
}
