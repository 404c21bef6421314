#!/usr/bin/env node
// Prints the app icon as SVG: the logo drawing the UI itself uses, in the
// colours of the page icon, so the menu icon and the app never drift apart.
//   node packaging/logo-svg.mjs > icon.svg
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const ui = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../ui');
const { transformSync } = createRequire(path.join(ui, 'package.json'))('esbuild');
const source = readFileSync(path.join(ui, 'src/components/logo-svg.ts'), 'utf8');
const { code } = transformSync(source, { loader: 'ts', format: 'esm' });
const { logoSvg } = await import(`data:text/javascript;base64,${Buffer.from(code).toString('base64')}`);
process.stdout.write(`${logoSvg('#6366f1', '#ffffff', 128)}\n`);
