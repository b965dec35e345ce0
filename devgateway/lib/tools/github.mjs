// An issue tracker in memory, with tool names that carry the server's prefix the way hosted MCP servers
// often name theirs (github_create_issue under a server called github), so the command line can show
// them under shorter names. Issues live as long as the gateway process and are shared by all sessions.
import { json, toolError } from './results.mjs';

const ownerRepo = {
  owner: { type: 'string', description: 'Repository owner' },
  repo: { type: 'string', description: 'Repository name' },
};

export function githubTools() {
  const issues = []; // { owner, repo, number, title, body, labels, state, user }
  const me = { login: 'octo-dev', name: 'Octo Developer', id: 4242 };
  const find = (owner, repo, number) => issues.find((i) => i.owner === owner && i.repo === repo && i.number === number);

  return [
    {
      name: 'github_get_me',
      description: 'Get details of the authenticated user.',
      inputSchema: { type: 'object', properties: {} },
      call: async () => json(me),
    },
    {
      name: 'github_create_issue',
      description: 'Create a new issue in a repository.',
      inputSchema: {
        type: 'object',
        properties: {
          ...ownerRepo,
          title: { type: 'string', description: 'Issue title' },
          body: { type: 'string', description: 'Issue body (Markdown)' },
          labels: { type: 'array', items: { type: 'string' }, description: 'Labels to apply' },
        },
        required: ['owner', 'repo', 'title'],
      },
      call: async ({ owner, repo, title, body = '', labels = [] }) => {
        const number = issues.filter((i) => i.owner === owner && i.repo === repo).length + 1;
        const issue = { owner, repo, number, title, body, labels, state: 'open', user: me.login };
        issues.push(issue);
        return json(issue);
      },
    },
    {
      name: 'github_list_issues',
      description: 'List issues in a repository.',
      inputSchema: {
        type: 'object',
        properties: {
          ...ownerRepo,
          state: { type: 'string', enum: ['open', 'closed', 'all'], description: 'Filter by state (default `open`)' },
          perPage: { type: 'integer', description: 'Results per page (max 100)' },
        },
        required: ['owner', 'repo'],
      },
      call: async ({ owner, repo, state = 'open', perPage = 30 }) =>
        json(
          issues
            .filter((i) => i.owner === owner && i.repo === repo && (state === 'all' || i.state === state))
            .slice(0, perPage),
        ),
    },
    {
      name: 'github_get_issue',
      description: 'Get one issue of a repository.',
      inputSchema: {
        type: 'object',
        properties: { ...ownerRepo, issue_number: { type: 'integer', description: 'Issue number' } },
        required: ['owner', 'repo', 'issue_number'],
      },
      call: async ({ owner, repo, issue_number }) => {
        const issue = find(owner, repo, issue_number);
        return issue ? json(issue) : toolError(`issue ${owner}/${repo}#${issue_number} not found`);
      },
    },
    {
      name: 'github_close_issue',
      description: 'Close an issue.',
      inputSchema: {
        type: 'object',
        properties: { ...ownerRepo, issue_number: { type: 'integer', description: 'Issue number' } },
        required: ['owner', 'repo', 'issue_number'],
      },
      call: async ({ owner, repo, issue_number }) => {
        const issue = find(owner, repo, issue_number);
        if (!issue) return toolError(`issue ${owner}/${repo}#${issue_number} not found`);
        issue.state = 'closed';
        return json(issue);
      },
    },
  ];
}
