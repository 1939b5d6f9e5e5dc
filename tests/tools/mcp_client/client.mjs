// An assistant as the official MCP client library sees the relay: connect over Streamable HTTP with
// the bearer token, list the tools, read the first project's timeline, grey the picture and drop its
// last clip, and print what each step answered as one JSON object.
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StreamableHTTPClientTransport } from "@modelcontextprotocol/sdk/client/streamableHttp.js";

const [url, token] = process.argv.slice(2);
const transport = new StreamableHTTPClientTransport(new URL(url), {
  requestInit: { headers: { Authorization: `Bearer ${token}` } },
});
const client = new Client({ name: "reelwick-relay-test", version: "1.0.0" });
await client.connect(transport);

const text = (result) => result.content[0].text;
const tools = (await client.listTools()).tools.map((tool) => tool.name);
const projects = JSON.parse(text(await client.callTool({ name: "list_projects", arguments: {} }))).projects;
const project = projects[0].project_id;
const got = JSON.parse(text(await client.callTool({ name: "get_timeline", arguments: { project_id: project } })));
const tracks = got.timeline.tracks;
tracks[0].clips.pop();
const applied = await client.callTool({
  name: "apply_timeline",
  arguments: { project_id: project, revision: got.revision, grade: [0, 0, -1, 0], tracks },
});
const after = JSON.parse(text(await client.callTool({ name: "get_timeline", arguments: { project_id: project } })));
console.log(JSON.stringify({ tools, applied: text(applied), isError: applied.isError ?? false, after: after.timeline }));
await client.close();
