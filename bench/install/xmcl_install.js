// Installs one version with @xmcl/installer from the mirror the benchmark serves.
//   node xmcl_install.js MODULES_DIR WWW_DIR VERSION MAIN_DIR [size-only]
const fs = require("fs");
const [modules, www, version, main, mode] = process.argv.slice(2);
const { install } = require(`${modules}/@xmcl/installer`);
// The mirror's manifest entry: URL, SHA-1 and the rest.
const manifest = JSON.parse(fs.readFileSync(`${www}/mc/game/version_manifest_v2.json`));
const meta = manifest.versions.find((v) => v.id === version);
const base = new URL(meta.url).origin + "/";
install(meta, main, {
  assetsHost: `${base}objects/`,
  mavenHost: `${base}libraries/`,
  prevalidSizeOnly: mode === "size-only",
}).then(() => process.exit(0), (error) => { console.error(error); process.exit(1); });
